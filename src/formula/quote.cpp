#include "formula/quote.h"

#include <algorithm>

namespace kal {

Quote quoteText(const QString& text, int position, int maxLength)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).isSpace())
        ++first;
    while (last > first && text.at(last - 1).isSpace())
        --last;
    const qsizetype length = last - first;
    // The position in the trimmed text, 0-based; -1 for none.
    qsizetype at = position >= 1 ? std::clamp<qsizetype>(position - 1 - first, 0, length) : -1;
    maxLength = std::max(maxLength, 1);
    if (length <= maxLength)
        return {text.mid(first, length), at >= 0 ? int(at + 1) : 0};

    qsizetype start = at >= 0 ? at - maxLength / 2 : 0;
    start = std::clamp<qsizetype>(start, 0, length - maxLength);
    const qsizetype end = start + maxLength;
    QString cut = text.mid(first + start, maxLength);
    int shown = at >= 0 ? int(at - start + 1) : 0;
    if (start > 0) {
        cut.prepend(QChar(0x2026));
        if (shown)
            ++shown;
    }
    if (end < length)
        cut.append(QChar(0x2026));
    return {cut, shown};
}

} // namespace kal
