/*
 * Shows the pages of one local folder in a window with history, an address box and a search page
 * built on demand. A typed address, a toolbar button or a clicked link ends in PageView, which
 * turns relative addresses into full ones, checks them against the folder and loads them. A page
 * that is reached comes back through sourceChanged to pageAtteinte(), which renews the title, the
 * address list and the status bar. A refused address only reaches surRefus, so the page shown
 * stays. The timer and the occupe_ flag drive the title while a page loads.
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

// Kept in lower case because QUrl stores schemes in lower case: estRecherche() compares the two
// directly, and an address typed as "RECHERCHE:" still matches.
const QString SchemaRecherche = QStringLiteral("recherche");

// Pages and pictures larger than this are not help; they are not read.
constexpr qint64 TailleMax = 16 * 1024 * 1024;

// Quotes are escaped as well as <, > and &, so the result can stand inside a quoted attribute, as
// the links of pageRecherche() need, and not only in running text.
QString echappe(const QString& s)
{
    return s.toHtmlEscaped();
}

QString pageMessage(const QString& titre, const QString& texte)
{
    // Both texts go into one arg() call, which replaces the markers in a single pass. With two
    // chained calls, a title that itself holds "%2" would swallow the text meant for the
    // paragraph.
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1><p>%2</p></body></html>")
        .arg(echappe(titre), echappe(texte));
}

} // namespace

// ---------------------------------------------------------------------------
// PageView

PageView::PageView(const QString& dossier, QWidget* parent)
    : QTextBrowser(parent), dossier_(QDir::cleanPath(QFileInfo(dossier).absoluteFilePath()))
{
    setObjectName(QStringLiteral("Wbro"));
    // canonicalFilePath() is empty when the folder does not exist. The plain absolute path then
    // stands in, so canonique_ always has a value for permise() to compare with.
    const QString c = QFileInfo(dossier_).canonicalFilePath();
    canonique_ = c.isEmpty() ? dossier_ : c;
    // A clicked link is opened by this view itself and so passes the check in doSetSource(); it is
    // not handed to the desktop's browser.
    setOpenExternalLinks(false);
    setOpenLinks(true);
    setSearchPaths({dossier_});
}

// Runs of spaces are reduced first: "  axe   plan " gives the words "axe plan". Blank input gives
// the bare "recherche:" address, without a query, for which pageRecherche() lists every page.
QUrl PageView::adresseRecherche(const QString& mots)
{
    QUrl u;
    u.setScheme(SchemaRecherche);
    const QString m = mots.simplified();
    if (!m.isEmpty()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("mots"), m);
        u.setQuery(q);
    }
    return u;
}

bool PageView::estRecherche(const QUrl& url)
{
    return url.scheme() == SchemaRecherche;
}

// Expects a full address. A relative one has no file scheme and is refused, which is why
// doSetSource() and loadResource() resolve it before they call this.
bool PageView::permise(const QUrl& url) const
{
    if (estRecherche(url))
        return true;
    if (!url.isLocalFile())
        return false;
    // Cleaning removes ".." steps, so "/aide/../notes.htm" is judged as "/notes.htm" and not
    // accepted for its first letters.
    const QString chemin = QDir::cleanPath(url.toLocalFile());
    QFileInfo info(chemin);
    // An existing file is judged by where it really is (a link out of the
    // folder is refused); a missing one by its name.
    QString reel = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    // Like is compared with like: a canonical file path with the canonical folder, a plain one
    // with the plain folder. If the help folder is itself reached through a link, mixing the two
    // would refuse its own pages.
    const QString racine = info.exists() ? canonique_ : dossier_;
    // The slash belongs to the prefix: without it, "/aide2/a.htm" would pass as a page of "/aide".
    // The folder itself does not pass either.
    return reel.startsWith(racine + QLatin1Char('/'));
}

// Decides whether the page changes at all. A refused address returns before the base class is
// called, so the current page stays as it is. A missing page inside the folder is let through, and
// loadResource() then supplies a message page for it.
void PageView::doSetSource(const QUrl& name, QTextDocument::ResourceType type)
{
    QUrl url = name;
    // From a file page a link is resolved as usual: "b.htm" on "/aide/x/a.htm" gives
    // "/aide/x/b.htm". With no page yet, or on the search page, there is no folder to resolve
    // against, so the next branch takes the path from the help folder.
    if (url.isRelative() && source().isValid() && !estRecherche(source()))
        url = source().resolved(url);
    else if (url.isRelative() && !url.path().isEmpty())
        url = QUrl::fromLocalFile(dossier_ + QLatin1Char('/') + url.path());
    if (!permise(url)) {
        if (surRefus) {
            const QString adresse = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile())
                                                      : url.toString();
            surRefus(QStringLiteral("Adresse refusée : %1 (seules les pages du dossier d'aide %2 "
                                    "sont montrées)")
                         .arg(adresse, QDir::toNativeSeparators(dossier_)));
        }
        return;
    }
    // The base call loads the page and comes back here through loadResource(). The flag covers
    // that whole span, and tic() reads it through occupe().
    occupe_ = true;
    QTextBrowser::doSetSource(url, type);
    occupe_ = false;
}

// Serves the page as well as its pictures and style sheets. Those do not pass through
// doSetSource(), so the address is resolved and checked again here. An empty QVariant means that
// there is nothing to show for the resource.
QVariant PageView::loadResource(int type, const QUrl& name)
{
    QUrl url = name;
    if (url.isRelative() && source().isValid() && !estRecherche(source()))
        url = source().resolved(url);
    // The search page exists only as HTML made on request. Any other kind of resource under that
    // scheme gets nothing and must not fall through to the file code below.
    if (estRecherche(url)) {
        if (type == QTextDocument::HtmlResource)
            return pageRecherche(url);
        return {};
    }
    if (!permise(url))
        return {}; // a picture or style sheet from elsewhere is not fetched
    const QString chemin = url.toLocalFile();
    QFile f(chemin);
    // The size is tested before the file is opened, and a file of exactly 16 777 216 bytes still
    // passes. A failed page becomes a readable message, while a failed picture is left empty so
    // that no HTML is returned in its place.
    if (!QFileInfo(chemin).isFile() || f.size() > TailleMax || !f.open(QIODevice::ReadOnly)) {
        if (type == QTextDocument::HtmlResource)
            return pageMessage(QStringLiteral("Page introuvable"),
                               QStringLiteral("La page %1 n'existe pas ou ne peut pas être lue.")
                                   .arg(QDir::toNativeSeparators(chemin)));
        return {};
    }
    // The read is bounded too, so a file that grows after the size test cannot bring in more than
    // the limit.
    const QByteArray octets = f.read(TailleMax);
    // Pages are decoded as UTF-8 whatever charset they declare. Other resources go back as raw
    // bytes, which the text document decodes itself.
    if (type == QTextDocument::HtmlResource)
        return QString::fromUtf8(octets);
    return octets;
}

// Builds the whole page as a string, from a HelpSearch made for this call. File names, titles,
// extracts and the words typed are all escaped before they enter the HTML.
QString PageView::pageRecherche(const QUrl& url) const
{
    const QString mots = QUrlQuery(url).queryItemValue(QStringLiteral("mots"),
                                                        QUrl::FullyDecoded);
    const HelpSearch index(dossier_);
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\">"
                                  "<title>Recherche dans l'aide</title></head><body>"
                                  "<h1>Recherche dans l'aide</h1>");
    html += QStringLiteral("<p>Tapez un ou plusieurs mots dans la case « Chercher » de la "
                           "barre d'outils, puis Entrée ou « Rechercher ». Les pages qui "
                           "contiennent tous ces mots sont listées ; majuscules et accents "
                           "ne comptent pas.</p>");
    // The path is first percent-encoded as a URL, then escaped for the attribute: a file "a b.htm"
    // gives a link ending in "a%20b.htm". The single arg() call matters here, since such an
    // address may hold "%2" followed by a digit.
    auto lien = [](const QString& chemin, const QString& titre) {
        return QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(echappe(QUrl::fromLocalFile(chemin).toString(QUrl::FullyEncoded)),
                 echappe(titre));
    };
    if (mots.trimmed().isEmpty()) {
        html += QStringLiteral("<h2>Toutes les pages</h2><ul>");
        for (const PageAide& p : index.pages())
            html += QStringLiteral("<li>") + lien(p.chemin, p.titre) + QStringLiteral("</li>");
        html += QStringLiteral("</ul>");
    } else {
        const QList<Trouvaille> t = index.cherche(mots);
        if (t.isEmpty()) {
            html += QStringLiteral("<p>Aucune page ne contient « %1 ».</p>").arg(echappe(mots));
        } else {
            // The verb agrees with the count: one result reads "Une page contient", three read "3
            // pages contiennent".
            html += QStringLiteral("<p>%1 contien%2 « %3 » :</p><ul>")
                        .arg(t.size() == 1 ? QStringLiteral("Une page")
                                           : QStringLiteral("%1 pages").arg(t.size()),
                             t.size() == 1 ? QStringLiteral("t") : QStringLiteral("nent"),
                             echappe(mots));
            for (const Trouvaille& r : t)
                html += QStringLiteral("<li>") + lien(r.chemin, r.titre) + QStringLiteral("<br>")
                        + echappe(r.extrait) + QStringLiteral("</li>");
            html += QStringLiteral("</ul>");
        }
    }
    html += QStringLiteral("</body></html>");
    return html;
}

// ---------------------------------------------------------------------------
// frmBrowser

frmBrowser::frmBrowser(const QString& dossier, QWidget* over)
    : QWidget(over, Qt::Window)
{
    setObjectName(QStringLiteral("frmBrowser"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Aide de Kalimbre"));

    auto* haut = new QVBoxLayout(this);
    haut->setContentsMargins(4, 4, 4, 0);
    haut->setSpacing(4);

    tbToolBar_ = new QToolBar(this);
    tbToolBar_->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    struct Bouton {
        const char* cle;
        const char* texte;
        QStyle::StandardPixmap icone;
    };
    const Bouton boutons[6] = {
        {"Back", "Précédent", QStyle::SP_ArrowBack},
        {"Next", "Suivant", QStyle::SP_ArrowForward},
        {"Stop", "Arrêter", QStyle::SP_BrowserStop},
        {"Refresh", "Actualiser", QStyle::SP_BrowserReload},
        {"Home", "Démarrage", QStyle::SP_DirHomeIcon},
        {"Search", "Rechercher", QStyle::SP_FileDialogContentsView},
    };
    for (const Bouton& b : boutons) {
        QAction* a = tbToolBar_->addAction(style()->standardIcon(b.icone), QString::fromUtf8(b.texte));
        const QString cle = QString::fromLatin1(b.cle);
        // The key doubles as the object name. The history signals below look up "Back" and "Next"
        // with findChild() and use the result without a test, so renaming either key means
        // changing those lookups too.
        a->setObjectName(cle);
        connect(a, &QAction::triggered, this, [this, cle] { bouton(cle); });
    }
    tbToolBar_->addSeparator();
    recherche_ = new QLineEdit(tbToolBar_);
    recherche_->setObjectName(QStringLiteral("txtRecherche"));
    recherche_->setPlaceholderText(QStringLiteral("Chercher"));
    recherche_->setClearButtonEnabled(true);
    recherche_->setMaximumWidth(220);
    tbToolBar_->addWidget(recherche_);
    connect(recherche_, &QLineEdit::returnPressed, this, [this] { bouton(QStringLiteral("Search")); });
    haut->addWidget(tbToolBar_);

    auto* bande = new QHBoxLayout;
    lblAddress_ = new QLabel(QStringLiteral("&Adresse:"), this);
    lblAddress_->setObjectName(QStringLiteral("lblAddress"));
    cboAddress_ = new QComboBox(this);
    cboAddress_->setObjectName(QStringLiteral("cboAddress"));
    cboAddress_->setEditable(true);
    // Enter alone adds nothing to the list. Entries come from the constructor and from
    // pageAtteinte(), so what is typed enters the list only once it leads to a page.
    cboAddress_->setInsertPolicy(QComboBox::NoInsert);
    cboAddress_->setMaxCount(50);
    cboAddress_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lblAddress_->setBuddy(cboAddress_);
    bande->addWidget(lblAddress_);
    bande->addWidget(cboAddress_, 1);
    haut->addLayout(bande);

    Wbro_ = new PageView(dossier, this);
    haut->addWidget(Wbro_, 1);

    auto* bas = new QHBoxLayout;
    Stbw_ = new QStatusBar(this);
    Stbw_->setObjectName(QStringLiteral("Stbw"));
    Stbw_->setSizeGripEnabled(false);
    Command1_ = new QPushButton(QStringLiteral("&Retour"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    connect(Command1_, &QPushButton::clicked, this, &QWidget::close);
    bas->addWidget(Stbw_, 1);
    bas->addWidget(Command1_);
    haut->addLayout(bas);

    timTimer_ = new QTimer(this);
    timTimer_->setObjectName(QStringLiteral("timTimer"));
    timTimer_->setInterval(100);
    connect(timTimer_, &QTimer::timeout, this, &frmBrowser::tic);

    // This and the connections below are made before the first setSource(), so that the start page
    // already reports its refusal, its arrival and its history state.
    Wbro_->surRefus = [this](const QString& raison) { etat(raison); };
    connect(Wbro_, &QTextBrowser::sourceChanged, this, &frmBrowser::pageAtteinte);
    connect(Wbro_, &QTextBrowser::backwardAvailable, this,
            [this](bool b) { tbToolBar_->findChild<QAction*>(QStringLiteral("Back"))->setEnabled(b); });
    connect(Wbro_, &QTextBrowser::forwardAvailable, this,
            [this](bool b) { tbToolBar_->findChild<QAction*>(QStringLiteral("Next"))->setEnabled(b); });
    // An empty address means that the mouse has left the link, and the message is cleared.
    connect(Wbro_, &QTextBrowser::highlighted, this, [this](const QUrl& u) {
        Stbw_->showMessage(u.isEmpty() ? QString() : texteAdresse(Wbro_->source().resolved(u)));
    });
    // No page has been visited yet, so both start disabled; later the two history signals set
    // them.
    for (const char* cle : {"Back", "Next"})
        tbToolBar_->findChild<QAction*>(QString::fromLatin1(cle))->setEnabled(false);

    // An entry chosen in the list, or Enter in the box, opens the address
    // (not while the viewer itself updates the box).
    connect(cboAddress_, &QComboBox::activated, this, [this](int i) {
        if (!majAdresse_)
            ouvre(cboAddress_->itemText(i));
    });
    connect(cboAddress_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!majAdresse_)
            ouvre(cboAddress_->currentText());
    });

    if (over)
        setGeometry(over->geometry());
    else
        resize(900, 700);

    // The box gets the start address before the page is loaded. pageAtteinte() then removes this
    // entry and inserts the same text again, so it is not listed twice.
    const QUrl depart = adresseDepart();
    majAdresse_ = true;
    cboAddress_->addItem(texteAdresse(depart));
    cboAddress_->setCurrentIndex(0);
    majAdresse_ = false;
    timTimer_->start();
    Wbro_->setSource(depart);
}

QUrl frmBrowser::adresseDepart() const
{
    return QUrl::fromLocalFile(Wbro_->dossier() + QStringLiteral("/index.htm"));
}

// The fragment is put back after the native path, as in "/aide/a.htm#b", the form that ouvre()
// splits at "#". Equal addresses give equal texts, which pageAtteinte() relies on to find
// duplicates.
QString frmBrowser::texteAdresse(const QUrl& url)
{
    if (url.isLocalFile()) {
        QString t = QDir::toNativeSeparators(url.toLocalFile());
        if (url.hasFragment())
            t += QLatin1Char('#') + url.fragment();
        return t;
    }
    return url.toString();
}

void frmBrowser::ouvre(const QString& adresse)
{
    const QString a = adresse.trimmed();
    if (a.isEmpty())
        return;
    QUrl url;
    // At least two characters are required before the colon, so "C:\aide\a.htm" is taken as a path
    // with a drive letter, while "file:" and "recherche:" are taken as schemes.
    static const QRegularExpression schema(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (schema.match(a).hasMatch()) {
        url = QUrl(a);
    } else {
        QString chemin = a;
        QString fragment;
        // "a.htm#b" is split into the path "a.htm" and the fragment "b". fromLocalFile() would
        // otherwise take the "#" as part of the file name.
        if (const qsizetype diese = chemin.indexOf(QLatin1Char('#')); diese >= 0) {
            fragment = chemin.mid(diese + 1);
            chemin.truncate(diese);
        }
        if (QDir::isRelativePath(chemin))
            chemin = Wbro_->dossier() + QLatin1Char('/') + chemin;
        // Cleaning lets "x/../index.htm" compare equal to the page index.htm in the test below. It
        // grants nothing: the address is still checked in doSetSource().
        url = QUrl::fromLocalFile(QDir::cleanPath(chemin));
        if (!fragment.isEmpty())
            url.setFragment(fragment);
    }
    // The page shown is not opened again (Enter may also choose its entry).
    if (url == Wbro_->source())
        return;
    timTimer_->start();
    Wbro_->setSource(url);
}

// Receives the keys set on the actions in the constructor; Enter in the search box sends "Search"
// as well. The timer is started for each key, and "Stop" ends it again in its own branch.
void frmBrowser::bouton(const QString& cle)
{
    timTimer_->start();
    if (cle == QLatin1String("Back")) {
        Wbro_->backward();
    } else if (cle == QLatin1String("Next")) {
        Wbro_->forward();
    } else if (cle == QLatin1String("Refresh")) {
        Wbro_->reload();
        etat(QStringLiteral("Terminé"));
    } else if (cle == QLatin1String("Home")) {
        Wbro_->setSource(adresseDepart());
    } else if (cle == QLatin1String("Search")) {
        // With an empty box this opens the list of all pages, and the cursor then goes to the box
        // so that words can be typed at once.
        Wbro_->setSource(PageView::adresseRecherche(recherche_->text()));
        if (recherche_->text().trimmed().isEmpty())
            recherche_->setFocus();
    } else if (cle == QLatin1String("Stop")) {
        timTimer_->stop();
        setWindowTitle(nomPage());
    }
}

// Falls back from the document's title to the file name, then to the full address:
// "/aide/notes.htm" without a title gives "notes.htm".
QString frmBrowser::nomPage() const
{
    const QString titre = Wbro_->documentTitle().trimmed();
    if (!titre.isEmpty())
        return titre;
    const QUrl s = Wbro_->source();
    return s.isLocalFile() ? QFileInfo(s.toLocalFile()).fileName() : s.toString();
}

void frmBrowser::etat(const QString& texte)
{
    Stbw_->showMessage(texte);
}

// Keeps the list in order of last visit, without duplicates: with A, B, C in the box, reaching C
// gives C, A, B. majAdresse_ is set during the change so that the box's own signals do not open a
// page.
void frmBrowser::pageAtteinte(const QUrl& url)
{
    setWindowTitle(nomPage());
    const QString texte = texteAdresse(url);
    majAdresse_ = true;
    // The loop runs from the end because removing an entry shifts those after it; going upwards
    // would skip the one that moves into the gap.
    for (int i = cboAddress_->count() - 1; i >= 0; --i)
        if (cboAddress_->itemText(i) == texte)
            cboAddress_->removeItem(i);
    cboAddress_->insertItem(0, texte);
    cboAddress_->setCurrentIndex(0);
    majAdresse_ = false;
    etat(QStringLiteral("Terminé"));
}

// Runs every 100 ms while the timer is active. The first tick that finds no load in progress stops
// the timer and restores the title, so the timer rests until the next navigation starts it.
void frmBrowser::tic()
{
    if (Wbro_->occupe()) {
        setWindowTitle(QStringLiteral("Traitement en cours..."));
        return;
    }
    timTimer_->stop();
    setWindowTitle(nomPage());
}

} // namespace kal
