#include "formula/excerpt.h"

#include <algorithm>

namespace kal {

Excerpt excerptAround(const QString& text, qsizetype position, qsizetype width)
{
    width = std::max<qsizetype>(width, 1);
    const bool placed = position >= 1 && position <= text.size() + 1;
    qsizetype first = 0, last = text.size(); // the trimmed text is [first, last)
    while (first < last && text.at(first).isSpace())
        ++first;
    while (last > first && text.at(last - 1).isSpace())
        --last;
    // The place in the trimmed text, 0-based; a place among the blanks cut
    // off goes to the nearest end.
    const qsizetype at = placed ? std::clamp(position - 1, first, last) : first;

    qsizetype begin = first, end = last;
    if (last - first > width) {
        begin = std::clamp(at - width / 2, first, last - width);
        end = begin + width;
        if (begin > first && text.at(begin).isLowSurrogate())
            ++begin;
        if (end < last && text.at(end).isLowSurrogate())
            --end;
    }
    Excerpt e;
    const QString cut = QStringLiteral("…");
    if (begin > first)
        e.text += cut;
    e.text += text.mid(begin, end - begin);
    if (end < last)
        e.text += cut;
    if (placed)
        e.caret = at - begin + 1 + (begin > first ? 1 : 0);
    return e;
}

} // namespace kal
