#include "formula/quote.h"

#include <algorithm>

namespace kal {

Quote quoteText(const QString& text, int position, int maxLength)
{
    const qsizetype width = std::max(maxLength, 1);
    const bool placed = position >= 1 && position <= text.size() + 1;
    qsizetype first = 0, last = text.size(); // the trimmed text is [first, last)
    while (first < last && text.at(first).isSpace())
        ++first;
    while (last > first && text.at(last - 1).isSpace())
        --last;
    // The place in the trimmed text, 0-based; a place among the blanks cut
    // off goes to the nearest end.
    const qsizetype at = placed ? std::clamp<qsizetype>(position - 1, first, last) : first;

    qsizetype begin = first, end = last;
    if (last - first > width) {
        begin = std::clamp(at - width / 2, first, last - width);
        end = begin + width;
        // A character written as two UTF-16 units is never cut in two.
        if (begin > first && text.at(begin).isLowSurrogate())
            ++begin;
        if (end < last && text.at(end).isLowSurrogate())
            --end;
    }
    Quote q;
    if (begin > first)
        q.text += QChar(0x2026);
    q.text += text.mid(begin, end - begin);
    if (end < last)
        q.text += QChar(0x2026);
    if (placed)
        q.position = int(at - begin + 1 + (begin > first ? 1 : 0));
    return q;
}

} // namespace kal
