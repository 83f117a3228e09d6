/*
 * Holds the text of the help pages in memory and finds those containing all the words asked for.
 * The constructor reads and sorts the pages, then stores a folded copy of each text under the same
 * index. find matches in the folded copies but cuts its excerpts from the readable texts, which
 * works because fold keeps the position of each character.
 */
#include "help/helpsearch.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>

namespace kal {

namespace {

// Pages larger than this are not help pages; they are left out.
constexpr qint64 MaxPageSize = 4 * 1024 * 1024;

// The title goes through a QTextDocument to turn entities into characters: Plan &amp; espace
// becomes Plan & espace. A missing or blank title gives the file name.
QString titleOf(const QString& html, const QString& path)
{
    static const QRegularExpression re(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(html);
    if (m.hasMatch()) {
        QTextDocument d;
        d.setHtml(m.captured(1));
        const QString t = d.toPlainText().simplified();
        if (!t.isEmpty())
            return t;
    }
    return QFileInfo(path).fileName();
}

} // namespace

QString HelpSearch::fold(const QString& text)
{
    QString r = text;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        // Half of a surrogate pair cannot be folded alone, so it stays as it is.
        if (c.isSurrogate())
            continue;
        QChar base = c;
        if (c.unicode() >= 0x80) {
            // The decomposed form begins with the bare letter: É becomes E and an accent, of which
            // E is kept and then folded to e.
            const QString d = QString(c).normalized(QString::NormalizationForm_D);
            if (!d.isEmpty())
                base = d.at(0);
        }
        const QString folded = QString(base).toCaseFolded();
        // A folding of several characters would shift all later positions, so the lower case is
        // used instead: ß stays ß and does not become ss.
        r[i] = folded.size() == 1 ? folded.at(0) : base.toLower();
    }
    return r;
}

QStringList HelpSearch::searchedWords(const QString& words)
{
    return fold(words).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

HelpSearch::HelpSearch(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.size() > MaxPageSize || !f.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(f.read(MaxPageSize));
        QTextDocument d;
        d.setHtml(html);
        pages_.append({QFileInfo(path).absoluteFilePath(), titleOf(html, path),
                       d.toPlainText()});
    }
    std::sort(pages_.begin(), pages_.end(), [](const HelpPage& a, const HelpPage& b) {
        return QString::localeAwareCompare(a.title, b.title) < 0;
    });
    // Must follow the sort, because find uses one index for both lists.
    folded_.reserve(pages_.size());
    for (const HelpPage& p : pages_)
        folded_.append(fold(p.text));
}

QList<SearchHit> HelpSearch::find(const QString& words) const
{
    QList<SearchHit> hits;
    const QStringList wanted = searchedWords(words);
    if (wanted.isEmpty())
        return hits;
    QList<QRegularExpression> patterns;
    // Escaping makes the word literal, so c++ can be searched. The two conditions demand a whole
    // word: plan is not found in plane. Unicode properties let letters outside ASCII count as part
    // of a word.
    for (const QString& m : wanted)
        patterns.append(QRegularExpression(QStringLiteral("(?<![\\w])") + QRegularExpression::escape(m)
                                             + QStringLiteral("(?![\\w])"),
                                         QRegularExpression::UseUnicodePropertiesOption));
    for (qsizetype i = 0; i < pages_.size(); ++i) {
        qsizetype first = -1;
        bool all = true;
        for (const QRegularExpression& re : patterns) {
            const QRegularExpressionMatch m = re.match(folded_[i]);
            if (!m.hasMatch()) {
                all = false;
                break;
            }
            // Keeps the place of the first word typed, which need not be the earliest in the text.
            if (first < 0)
                first = m.capturedStart();
        }
        if (!all)
            continue;
        const QString& text = pages_[i].text;
        // A match at 200 gives a start of 140, then moved forward to a word but not past the
        // match; a match at 30 gives 0, and no leading dots.
        qsizetype start = std::max<qsizetype>(0, first - 60);
        // The excerpt starts at a word.
        while (start > 0 && start < first && !text.at(start - 1).isSpace())
            ++start;
        QString excerpt = text.mid(start, 160).simplified();
        if (start > 0)
            excerpt.prepend(QStringLiteral("… "));
        if (start + 160 < text.size())
            excerpt.append(QStringLiteral(" …"));
        hits.append({pages_[i].path, pages_[i].title, excerpt});
    }
    return hits;
}

} // namespace kal
