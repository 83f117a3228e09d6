/*
 * Shows the help pages of one folder and provides the window around them. PageView decides what
 * may be opened: doSetSource resolves and checks an address before the page changes, and
 * loadResource checks again what the document asks for, pictures and style sheets included.
 * Addresses with the search scheme have no file behind them; searchPage writes their HTML from a
 * HelpSearch. frmBrowser turns buttons, typed addresses and search words into calls on the view,
 * and follows its signals to keep title, address list and status bar in step.
 */
#include "help/helpviewer.h"

#include "help/helpsearch.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace kal {

namespace {

// Marks addresses that stand for a search and not for a file; isSearch goes by the scheme alone.
const QString SearchScheme = QStringLiteral("recherche");

// Pages and pictures larger than this are not help; they are not read.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

QString escaped(const QString& s)
{
    return s.toHtmlEscaped();
}

// Both values are escaped and then filled in by a single arg call, so a %2 inside the title is not
// taken for a placeholder.
QString messagePage(const QString& title, const QString& text)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1><p>%2</p></body></html>")
        .arg(escaped(title), escaped(text));
}

} // namespace

// ---------------------------------------------------------------------------
// PageView

PageView::PageView(const QString& folder, QWidget* parent)
    : QTextBrowser(parent), folder_(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
{
    setObjectName(QStringLiteral("Wbro"));
    // The canonical path is empty when the folder does not exist; the plain path then takes its
    // place, so that allowed still has a base to compare with.
    const QString c = QFileInfo(folder_).canonicalFilePath();
    canonical_ = c.isEmpty() ? folder_ : c;
    setOpenExternalLinks(false);
    // A clicked link goes to setSource, and so through the check in doSetSource, instead of to an
    // outside browser.
    setOpenLinks(true);
    setSearchPaths({folder_});
}

// Blank words give the bare scheme, which searchPage answers with the list of pages. Other words
// go into the query, so the address alone is enough to build the page again when the user comes
// back to it. Runs of blanks are reduced first, so the same words typed with wider spacing give
// the same address.
QUrl PageView::searchAddress(const QString& words)
{
    QUrl u;
    u.setScheme(SearchScheme);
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
    if (!url.isLocalFile())
        return false;
    // Parent steps are resolved before the test: with the folder /h/Aide, the path
    // /h/Aide/../x.htm becomes /h/x.htm and is refused.
    const QString path = QDir::cleanPath(url.toLocalFile());
    QFileInfo info(path);
    // An existing file is judged by where it really is (a link out of the
    // folder is refused); a missing one by its name.
    QString real = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    // Path and base must be resolved in the same way. If /h/Aide is a link to /d/Aide, an existing
    // page resolves to /d/Aide/x.htm, which begins with canonical_ but not with folder_.
    const QString base = info.exists() ? canonical_ : folder_;
    // The slash keeps out a neighbour such as /h/Aide2/x.htm, whose path also begins with /h/Aide.
    return real.startsWith(base + QLatin1Char('/'));
}

// A refused address returns before the base class is called, so the page shown and its history
// stay as they are; the reason goes to onRefused if one is set.
void PageView::doSetSource(const QUrl& name, QTextDocument::ResourceType type)
{
    QUrl url = name;
    // A relative address starts from the page shown. A search page has no place in the folder, so
    // from there, as before the first page, the path is taken from the help folder.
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
    // Loading takes place inside the base call, so busy_ covers just that time, the building of a
    // search page included.
    busy_ = true;
    QTextBrowser::doSetSource(url, type);
    busy_ = false;
}

// Supplies the content of a page, picture or style sheet. Failure shows only for a page, which is
// replaced by a message page; for the other types an empty value is returned.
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
    // isFile turns away folders as well as missing files. A file of exactly MaxFileSize bytes is
    // still read.
    if (!QFileInfo(path).isFile() || f.size() > MaxFileSize || !f.open(QIODevice::ReadOnly)) {
        if (type == QTextDocument::HtmlResource)
            return messagePage(QStringLiteral("Page introuvable"),
                               QStringLiteral("La page %1 n'existe pas ou ne peut pas être lue.")
                                   .arg(QDir::toNativeSeparators(path)));
        return {};
    }
    const QByteArray bytes = f.read(MaxFileSize);
    // A page is decoded as UTF-8 whatever charset it declares; the bytes of other resources are
    // passed on undecoded.
    if (type == QTextDocument::HtmlResource)
        return QString::fromUtf8(bytes);
    return bytes;
}

// Without words the page lists the whole index, otherwise the hits of find with their excerpts.
// Words, titles and excerpts are plain text, so each is escaped before it enters the HTML.
QString PageView::searchPage(const QUrl& url) const
{
    const QString words = QUrlQuery(url).queryItemValue(QStringLiteral("mots"),
                                                        QUrl::FullyDecoded);
    // The index is built again for each search. That reads the whole folder every time, but
    // changed pages are found without any refresh of stored data.
    const HelpSearch index(folder_);
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\">"
                                  "<title>Recherche dans l'aide</title></head><body>"
                                  "<h1>Recherche dans l'aide</h1>");
    html += QStringLiteral("<p>Tapez un ou plusieurs mots dans la case « Chercher » de la "
                           "barre d'outils, puis Entrée ou « Rechercher ». Les pages qui "
                           "contiennent tous ces mots sont listées ; majuscules et accents "
                           "ne comptent pas.</p>");
    // An encoded address may hold %20, which a second arg call would read as a placeholder; one
    // call with both values avoids this. The address is escaped as well, because it stands in an
    // HTML attribute.
    auto link = [](const QString& path, const QString& title) {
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
            // Number and verb must agree: one hit gives "Une page contient", three give "3 pages
            // contiennent".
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

// ---------------------------------------------------------------------------
// frmBrowser

frmBrowser::frmBrowser(const QString& folder, QWidget* over)
    : QWidget(over, Qt::Window)
{
    setObjectName(QStringLiteral("frmBrowser"));
    // The window is gone after closing, so whoever keeps a pointer to it needs one that notices
    // the deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Aide de Kalimbre"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 0);
    column->setSpacing(4);

    tbToolBar_ = new QToolBar(this);
    tbToolBar_->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    struct Button {
        const char* key;
        const char* text;
        QStyle::StandardPixmap icon;
    };
    const Button buttons[6] = {
        {"Back", "Précédent", QStyle::SP_ArrowBack},
        {"Next", "Suivant", QStyle::SP_ArrowForward},
        {"Stop", "Arrêter", QStyle::SP_BrowserStop},
        {"Refresh", "Actualiser", QStyle::SP_BrowserReload},
        {"Home", "Démarrage", QStyle::SP_DirHomeIcon},
        {"Search", "Rechercher", QStyle::SP_FileDialogContentsView},
    };
    for (const Button& b : buttons) {
        QAction* a = tbToolBar_->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.text));
        const QString key = QString::fromLatin1(b.key);
        // The handlers for Back and Next find their action by this name and use it without a null
        // test, so renaming a key here means renaming it there.
        a->setObjectName(key);
        connect(a, &QAction::triggered, this, [this, key] { pressButton(key); });
    }
    tbToolBar_->addSeparator();
    searchBox_ = new QLineEdit(tbToolBar_);
    searchBox_->setObjectName(QStringLiteral("txtRecherche"));
    searchBox_->setPlaceholderText(QStringLiteral("Chercher"));
    searchBox_->setClearButtonEnabled(true);
    searchBox_->setMaximumWidth(220);
    tbToolBar_->addWidget(searchBox_);
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { pressButton(QStringLiteral("Search")); });
    column->addWidget(tbToolBar_);

    auto* addressRow = new QHBoxLayout;
    lblAddress_ = new QLabel(QStringLiteral("&Adresse:"), this);
    lblAddress_->setObjectName(QStringLiteral("lblAddress"));
    cboAddress_ = new QComboBox(this);
    cboAddress_->setObjectName(QStringLiteral("cboAddress"));
    cboAddress_->setEditable(true);
    // Typed text is not added to the list by the box itself; pageReached adds an address once its
    // page is reached.
    cboAddress_->setInsertPolicy(QComboBox::NoInsert);
    cboAddress_->setMaxCount(50);
    cboAddress_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lblAddress_->setBuddy(cboAddress_);
    addressRow->addWidget(lblAddress_);
    addressRow->addWidget(cboAddress_, 1);
    column->addLayout(addressRow);

    // Created before the connections and before startAddress, which both use it.
    Wbro_ = new PageView(folder, this);
    column->addWidget(Wbro_, 1);

    auto* bottomRow = new QHBoxLayout;
    Stbw_ = new QStatusBar(this);
    Stbw_->setObjectName(QStringLiteral("Stbw"));
    Stbw_->setSizeGripEnabled(false);
    Command1_ = new QPushButton(QStringLiteral("&Retour"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    connect(Command1_, &QPushButton::clicked, this, &QWidget::close);
    bottomRow->addWidget(Stbw_, 1);
    bottomRow->addWidget(Command1_);
    column->addLayout(bottomRow);

    timTimer_ = new QTimer(this);
    timTimer_->setObjectName(QStringLiteral("timTimer"));
    timTimer_->setInterval(100);
    connect(timTimer_, &QTimer::timeout, this, &frmBrowser::tick);

    // This and the connections below come before the first setSource, so that the start page, or
    // its refusal, is reported like any later one.
    Wbro_->onRefused = [this](const QString& reason) { showStatus(reason); };
    connect(Wbro_, &QTextBrowser::sourceChanged, this, &frmBrowser::pageReached);
    connect(Wbro_, &QTextBrowser::backwardAvailable, this,
            [this](bool b) { tbToolBar_->findChild<QAction*>(QStringLiteral("Back"))->setEnabled(b); });
    connect(Wbro_, &QTextBrowser::forwardAvailable, this,
            [this](bool b) { tbToolBar_->findChild<QAction*>(QStringLiteral("Next"))->setEnabled(b); });
    // The address is completed from the page shown before it is displayed. Leaving a link sends an
    // empty URL, which empties the status bar.
    connect(Wbro_, &QTextBrowser::highlighted, this, [this](const QUrl& u) {
        Stbw_->showMessage(u.isEmpty() ? QString() : addressText(Wbro_->source().resolved(u)));
    });
    for (const char* key : {"Back", "Next"})
        tbToolBar_->findChild<QAction*>(QString::fromLatin1(key))->setEnabled(false);

    // An entry chosen in the list, or Enter in the box, opens the address
    // (not while the viewer itself updates the box).
    connect(cboAddress_, &QComboBox::activated, this, [this](int i) {
        if (!updatingAddress_)
            openAddress(cboAddress_->itemText(i));
    });
    connect(cboAddress_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!updatingAddress_)
            openAddress(cboAddress_->currentText());
    });

    if (over)
        setGeometry(over->geometry());
    else
        resize(900, 700);

    const QUrl start = startAddress();
    updatingAddress_ = true;
    cboAddress_->addItem(addressText(start));
    cboAddress_->setCurrentIndex(0);
    updatingAddress_ = false;
    // Ticks are delivered by the event loop, so the first one comes after the load below has
    // returned.
    timTimer_->start();
    Wbro_->setSource(start);
}

QUrl frmBrowser::startAddress() const
{
    return QUrl::fromLocalFile(Wbro_->folder() + QStringLiteral("/index.htm"));
}

// A local file is written as a path in the platform's own form, with # and the fragment behind it,
// a form that openAddress takes apart again. Other addresses stay URLs.
QString frmBrowser::addressText(const QUrl& url)
{
    if (url.isLocalFile()) {
        QString t = QDir::toNativeSeparators(url.toLocalFile());
        if (url.hasFragment())
            t += QLatin1Char('#') + url.fragment();
        return t;
    }
    return url.toString();
}

void frmBrowser::openAddress(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty())
        return;
    QUrl url;
    // The pattern wants two or more characters before the colon. D:\x.htm is therefore treated as
    // a path, and recherche: as a URL.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(a).hasMatch()) {
        url = QUrl(a);
    } else {
        QString path = a;
        QString fragment;
        // Only the first # separates: b.htm#x#y gives the path b.htm and the fragment x#y.
        if (const qsizetype hash = path.indexOf(QLatin1Char('#')); hash >= 0) {
            fragment = path.mid(hash + 1);
            path.truncate(hash);
        }
        // The base is the help folder and not the page shown, so b.htm typed while sub/a.htm is
        // open leads to b.htm in the folder itself.
        if (QDir::isRelativePath(path))
            path = Wbro_->folder() + QLatin1Char('/') + path;
        url = QUrl::fromLocalFile(QDir::cleanPath(path));
        if (!fragment.isEmpty())
            url.setFragment(fragment);
    }
    // The page shown is not opened again (Enter may also choose its entry).
    if (url == Wbro_->source())
        return;
    timTimer_->start();
    Wbro_->setSource(url);
}

// The timer is started for every key, so that tick renews the title afterwards. Stop halts it
// again and sets the title itself.
void frmBrowser::pressButton(const QString& key)
{
    timTimer_->start();
    if (key == QLatin1String("Back")) {
        Wbro_->backward();
    } else if (key == QLatin1String("Next")) {
        Wbro_->forward();
    } else if (key == QLatin1String("Refresh")) {
        Wbro_->reload();
        showStatus(QStringLiteral("Terminé"));
    } else if (key == QLatin1String("Home")) {
        Wbro_->setSource(startAddress());
    } else if (key == QLatin1String("Search")) {
        Wbro_->setSource(PageView::searchAddress(searchBox_->text()));
        // The page without words asks for some, so the cursor is put where they are typed.
        if (searchBox_->text().trimmed().isEmpty())
            searchBox_->setFocus();
    } else if (key == QLatin1String("Stop")) {
        timTimer_->stop();
        setWindowTitle(pageName());
    }
}

// The title is trimmed first, so one made of blanks also gives way to the file name or address.
QString frmBrowser::pageName() const
{
    const QString title = Wbro_->documentTitle().trimmed();
    if (!title.isEmpty())
        return title;
    const QUrl s = Wbro_->source();
    return s.isLocalFile() ? QFileInfo(s.toLocalFile()).fileName() : s.toString();
}

void frmBrowser::showStatus(const QString& text)
{
    Stbw_->showMessage(text);
}

void frmBrowser::pageReached(const QUrl& url)
{
    setWindowTitle(pageName());
    const QString text = addressText(url);
    // The flag makes the box's handlers ignore anything that arises while the list is rebuilt,
    // which could otherwise open a page from here.
    updatingAddress_ = true;
    // Entries are removed from the end so that the indexes still to be visited do not shift. With
    // A, B, C in the list, reaching C again gives C, A, B.
    for (int i = cboAddress_->count() - 1; i >= 0; --i)
        if (cboAddress_->itemText(i) == text)
            cboAddress_->removeItem(i);
    cboAddress_->insertItem(0, text);
    cboAddress_->setCurrentIndex(0);
    updatingAddress_ = false;
    showStatus(QStringLiteral("Terminé"));
}

// Polls the view instead of waiting for a signal: a busy view leaves the timer running, an idle
// one ends it and gets its page name in the title.
void frmBrowser::tick()
{
    if (Wbro_->busy()) {
        setWindowTitle(QStringLiteral("Traitement en cours..."));
        return;
    }
    timTimer_->stop();
    setWindowTitle(pageName());
}

} // namespace kal
