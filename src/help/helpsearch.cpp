/*
 * Loads the help pages into memory once, then answers searches from there without reading the disk
 * again. Each page is kept twice, as readable text and as a folded copy without accents or case,
 * at the same index in two lists. Words are matched in the folded copy and the excerpt is cut from
 * the readable one, which works because folding keeps the length.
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
constexpr qint64 TaillePageMax = 4 * 1024 * 1024;

// The captured title goes through a QTextDocument to decode its entities: "A &amp; B" becomes "A &
// B". A missing or blank title gives the file name.
QString titreDe(const QString& html, const QString& chemin)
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
    return QFileInfo(chemin).fileName();
}

} // namespace

// Replaces characters in place and never changes the length, because cherche uses offsets from the
// folded text in the original. "É" decomposes to "E" plus an accent and becomes "e".
QString HelpSearch::replie(const QString& texte)
{
    QString r = texte;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        if (c.isSurrogate())
            continue;
        QChar base = c;
        if (c.unicode() >= 0x80) {
            const QString d = QString(c).normalized(QString::NormalizationForm_D);
            if (!d.isEmpty())
                base = d.at(0);
        }
        const QString plie = QString(base).toCaseFolded();
        // A folding that gives several characters, such as "ß" to "ss", would shift the offsets,
        // so the lower-case character is used instead.
        r[i] = plie.size() == 1 ? plie.at(0) : base.toLower();
    }
    return r;
}

QStringList HelpSearch::motsCherches(const QString& mots)
{
    return replie(mots).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

HelpSearch::HelpSearch(const QString& dossier)
{
    QDirIterator it(dossier, {QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString chemin = it.next();
        QFile f(chemin);
        if (f.size() > TaillePageMax || !f.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(f.read(TaillePageMax));
        QTextDocument d;
        d.setHtml(html);
        pages_.append({QFileInfo(chemin).absoluteFilePath(), titreDe(html, chemin),
                       d.toPlainText()});
    }
    std::sort(pages_.begin(), pages_.end(), [](const PageAide& a, const PageAide& b) {
        return QString::localeAwareCompare(a.titre, b.titre) < 0;
    });
    // Folded only after the sort, so that replies_[i] belongs to pages_[i].
    replies_.reserve(pages_.size());
    for (const PageAide& p : pages_)
        replies_.append(replie(p.texte));
}

QList<Trouvaille> HelpSearch::cherche(const QString& mots) const
{
    QList<Trouvaille> trouve;
    const QStringList cherches = motsCherches(mots);
    // With no words, the loop below would accept every page and leave premier at -1.
    if (cherches.isEmpty())
        return trouve;
    QList<QRegularExpression> motifs;
    for (const QString& m : cherches)
        motifs.append(QRegularExpression(QStringLiteral("(?<![\\w])") + QRegularExpression::escape(m)
                                             + QStringLiteral("(?![\\w])"),
                                         QRegularExpression::UseUnicodePropertiesOption));
    for (qsizetype i = 0; i < pages_.size(); ++i) {
        qsizetype premier = -1;
        bool tous = true;
        for (const QRegularExpression& re : motifs) {
            const QRegularExpressionMatch m = re.match(replies_[i]);
            if (!m.hasMatch()) {
                tous = false;
                break;
            }
            // Keeps the place of the first word asked for, which needn't be the earliest match in
            // the page.
            if (premier < 0)
                premier = m.capturedStart();
        }
        if (!tous)
            continue;
        const QString& texte = pages_[i].texte;
        // Starts up to 60 characters before the match: a match at 200 gives 140, then moves
        // forward to the next word start, never past the match.
        qsizetype debut = std::max<qsizetype>(0, premier - 60);
        // The excerpt starts at a word.
        while (debut > 0 && debut < premier && !texte.at(debut - 1).isSpace())
            ++debut;
        QString extrait = texte.mid(debut, 160).simplified();
        if (debut > 0)
            extrait.prepend(QStringLiteral("… "));
        if (debut + 160 < texte.size())
            extrait.append(QStringLiteral(" …"));
        trouve.append({pages_[i].chemin, pages_[i].titre, extrait});
    }
    return trouve;
}

} // namespace kal
