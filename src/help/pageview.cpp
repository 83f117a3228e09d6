/*
 * Shows help pages from one folder, plus a search page built on request, in a QTextBrowser. An
 * address set as source reaches doSetSource, which resolves and checks it and tells onRefused when
 * it may not be shown; an accepted one goes to the base class, which asks loadResource for the
 * page and its pictures. loadResource repeats the check with allowed(), as a page can name files
 * that never went through doSetSource. It then returns the file, a message page or the output of
 * searchPage.
 */
#include "help/pageview.h"

#include "help/helpsearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace kal {

namespace {

// Lower case is required: QUrl turns schemes to lower case, so isSearch() would not match a
// constant with capitals.
const QString SearchScheme = QStringLiteral("recherche");

// Pages and pictures larger than this are not help; they are not read.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

QString escaped(const QString& s)
{
    return s.toHtmlEscaped();
}

QString messagePage(const QString& title, const QString& text)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1><p>%2</p></body></html>")
        .arg(escaped(title), escaped(text));
}

} // namespace

PageView::PageView(const QString& folder, QWidget* parent)
    : QTextBrowser(parent), folder_(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
{
    setObjectName(QStringLiteral("Wbro"));
    const QString c = QFileInfo(folder_).canonicalFilePath();
    canonical_ = c.isEmpty() ? folder_ : c;
    setOpenExternalLinks(false);
    setOpenLinks(true);
    setSearchPaths({folder_});
}

QUrl PageView::searchAddress(const QString& words)
{
    QUrl u;
    u.setScheme(SearchScheme);
    // " sin   cos " becomes "sin cos"; words made only of blanks leave no query, which
    // searchPage() takes as a request for the full list.
    const QString m = words.simplified();
    if (!m.isEmpty()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("mots"), m);
        u.setQuery(q);
    }
    return u;
}

bool PageView::isSearch(const QUrl& url)
{
    return url.scheme() == SearchScheme;
}

bool PageView::allowed(const QUrl& url) const
{
    if (isSearch(url))
        return true;
    // A relative address has no scheme and is refused here, so callers resolve it first.
    if (!url.isLocalFile())
        return false;
    const QString path = QDir::cleanPath(url.toLocalFile());
    QFileInfo info(path);
    // An existing file is judged by where it really is (a link out of the
    // folder is refused); a missing one by its name.
    QString real = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QString base = info.exists() ? canonical_ : folder_;
    // The added slash keeps out neighbours with the same beginning: for /docs/aide, the file
    // /docs/aide/a.htm passes but /docs/aide2/a.htm does not. The folder itself does not pass
    // either.
    return real.startsWith(base + QLatin1Char('/'));
}

void PageView::doSetSource(const QUrl& name, QTextDocument::ResourceType type)
{
    QUrl url = name;
    // From a normal page a relative link is resolved against that page. With no page yet, or from
    // the search page, whose address has no folder, it is taken from the help folder: "a.htm"
    // becomes folder_/a.htm.
    if (url.isRelative() && source().isValid() && !isSearch(source()))
        url = source().resolved(url);
    else if (url.isRelative() && !url.path().isEmpty())
        url = QUrl::fromLocalFile(folder_ + QLatin1Char('/') + url.path());
    if (!allowed(url)) {
        if (onRefused) {
            const QString address = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile())
                                                      : url.toString();
            onRefused(QStringLiteral("Adresse refusée : %1 (seules les pages du dossier d'aide %2 "
                                    "sont montrées)")
                         .arg(address, QDir::toNativeSeparators(folder_)));
        }
        return;
    }
    // busy() is true for the whole base call, including the loadResource() calls made inside it.
    busy_ = true;
    QTextBrowser::doSetSource(url, type);
    busy_ = false;
}

QVariant PageView::loadResource(int type, const QUrl& name)
{
    QUrl url = name;
    if (url.isRelative() && source().isValid() && !isSearch(source()))
        url = source().resolved(url);
    if (isSearch(url)) {
        if (type == QTextDocument::HtmlResource)
            return searchPage(url);
        return {};
    }
    if (!allowed(url))
        return {}; // a picture or style sheet from elsewhere is not fetched
    const QString path = url.toLocalFile();
    QFile f(path);
    // A folder or a file over the limit ends like a missing one; a file of exactly MaxFileSize is
    // still read. Only a page gets a message in its place, other resources come back empty.
    if (!QFileInfo(path).isFile() || f.size() > MaxFileSize || !f.open(QIODevice::ReadOnly)) {
        if (type == QTextDocument::HtmlResource)
            return messagePage(QStringLiteral("Page introuvable"),
                               QStringLiteral("La page %1 n'existe pas ou ne peut pas être lue.")
                                   .arg(QDir::toNativeSeparators(path)));
        return {};
    }
    const QByteArray bytes = f.read(MaxFileSize);
    // A page is handed over as decoded text, so it is read as UTF-8 whatever charset it declares;
    // other resources stay raw bytes.
    if (type == QTextDocument::HtmlResource)
        return QString::fromUtf8(bytes);
    return bytes;
}

QString PageView::searchPage(const QUrl& url) const
{
    const QString words = QUrlQuery(url).queryItemValue(QStringLiteral("mots"),
                                                        QUrl::FullyDecoded);
    const HelpSearch index(folder_);
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\">"
                                  "<title>Recherche dans l'aide</title></head><body>"
                                  "<h1>Recherche dans l'aide</h1>");
    html += QStringLiteral("<p>Tapez un ou plusieurs mots dans la case « Chercher » de la "
                           "barre d'outils, puis Entrée ou « Rechercher ». Les pages qui "
                           "contiennent tous ces mots sont listées ; majuscules et accents "
                           "ne comptent pas.</p>");
    auto link = [](const QString& path, const QString& title) {
        // The address is percent-encoded first and HTML-escaped second, so that a "#" or a quote
        // in a file name cannot end the path or the attribute.
        return QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(escaped(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)),
                 escaped(title));
    };
    if (words.trimmed().isEmpty()) {
        html += QStringLiteral("<h2>Toutes les pages</h2><ul>");
        for (const HelpPage& p : index.pages())
            html += QStringLiteral("<li>") + link(p.path, p.title) + QStringLiteral("</li>");
        html += QStringLiteral("</ul>");
    } else {
        const QList<SearchHit> t = index.find(words);
        if (t.isEmpty()) {
            html += QStringLiteral("<p>Aucune page ne contient « %1 ».</p>").arg(escaped(words));
        } else {
            // One hit gives "Une page contient", three give "3 pages contiennent".
            html += QStringLiteral("<p>%1 contien%2 « %3 » :</p><ul>")
                        .arg(t.size() == 1 ? QStringLiteral("Une page")
                                           : QStringLiteral("%1 pages").arg(t.size()),
                             t.size() == 1 ? QStringLiteral("t") : QStringLiteral("nent"),
                             escaped(words));
            for (const SearchHit& r : t)
                html += QStringLiteral("<li>") + link(r.path, r.title) + QStringLiteral("<br>")
                        + escaped(r.excerpt) + QStringLiteral("</li>");
            html += QStringLiteral("</ul>");
        }
    }
    html += QStringLiteral("</body></html>");
    return html;
}

} // namespace kal
