#pragma once
// Texts as messages quote them: without their surrounding blanks, and a long
// text cut around the place the message points at.

#include <QString>

namespace kal {

struct Quote {
    QString text;
    // The 1-based position in text of the character the message points at;
    // 0 when it points nowhere.
    int position = 0;
};

// text without its leading and trailing blanks; when longer than maxLength
// characters, maxLength of them around position (1-based in text, size() + 1
// just past its end; 0 or out of range for none: the beginning), with "…" at
// each end that was cut. A character written as two UTF-16 units is never
// cut in two.
Quote quoteText(const QString& text, int position = 0, int maxLength = 80);

} // namespace kal
