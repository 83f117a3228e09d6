#pragma once
// A long text quoted in a message: cut around the place the message points
// at, so that a refused formula of a hundred kilobytes takes one line.

#include <QString>

namespace kal {

struct Excerpt {
    QString text;       // blanks at both ends trimmed; "…" where it was cut
    qsizetype caret = 0; // 1-based place in text of the character pointed at; 0: none
};

// The part of text around position (1-based; size() + 1 is just past its
// end; 0 or out of range: no place, the excerpt starts with the text). At
// most width characters of text are kept, "…" standing at each end where
// some were cut; a character written as two UTF-16 units is never cut in
// two.
Excerpt excerptAround(const QString& text, qsizetype position, qsizetype width = 70);

} // namespace kal
