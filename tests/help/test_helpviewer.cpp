// The help viewer, driven as a user would: the address box, the toolbar,
// the search field; pages are real files in a temporary help folder.

#include "help/helpfolder.h"
#include "help/helpsearch.h"
#include "help/helpviewer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kal::frmBrowser;

// Drives the viewer through its real widgets on small pages in a temporary folder, then checks the
// search index, the choice of help folder and the built pages without the fixture. SetUp writes
// the pages; ouvre creates the viewer and must come before the helpers that look inside it. tape
// and clique act on it and then run the pending events, and page() and etat() read back the
// outcome.
void ecrit(const QString& chemin, const QString& titre, const QString& corps)
{
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile f(chemin);
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Both markers are replaced in one pass, so a percent sign in the title cannot be taken for a
    // marker.
    f.write(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                           "<body>%2</body></html>")
                .arg(titre, corps)
                .toUtf8());
}

// The help folder lies one level below the temporary directory, so that files beside it can serve
// as targets outside the folder.
class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        aide = dir.path() + QStringLiteral("/Aide");
        ecrit(aide + QStringLiteral("/index.htm"), QStringLiteral("Sommaire"),
              QStringLiteral("<a href=\"a.htm\">A</a> <a href=\"https://example.com/\">dehors</a>"));
        ecrit(aide + QStringLiteral("/a.htm"), QStringLiteral("Page A"),
              QStringLiteral("<p>La fonction RAC donne la racine carrée.</p>"));
        // From Aide/b.htm the picture path climbs out of the folder, to secret.png beside Aide.
        ecrit(aide + QStringLiteral("/b.htm"), QStringLiteral("Page B"),
              QStringLiteral("<p>On trace une courbe.</p><img src=\"../secret.png\">"));
        ecrit(dir.path() + QStringLiteral("/dehors.htm"), QStringLiteral("Dehors"),
              QStringLiteral("<p>hors du dossier</p>"));
    }
    void ouvre(QWidget* over = nullptr)
    {
        v = new frmBrowser(aide, over);
        v->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (v)
            v->close();
        QApplication::processEvents();
    }
    // Looks a child up by type and object name. EXPECT is used because ASSERT cannot return from a
    // function that has a result; a missing child is reported under its name.
    template <class T> T* enfant(const char* nom)
    {
        T* c = v->findChild<T*>(QString::fromLatin1(nom));
        EXPECT_NE(c, nullptr) << nom;
        return c;
    }
    // Types an address in the box and presses Enter.
    void tape(const QString& adresse)
    {
        auto* box = enfant<QComboBox>("cboAddress");
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), adresse);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
    }
    void clique(const char* cle)
    {
        enfant<QAction>(cle)->trigger();
        QApplication::processEvents();
    }
    // Gives the bare file name. A source that is not a local file gives an empty name, so an http
    // address ending in a.htm could not pass for the a.htm of the folder.
    QString page() const { return QFileInfo(v->page()->source().toLocalFile()).fileName(); }
    QString etat() { return enfant<QStatusBar>("Stbw")->currentMessage(); }

    QTemporaryDir dir;
    QString aide;
    // A QPointer turns null when the viewer is deleted, so TearDown can tell a live viewer from
    // one already gone or never opened.
    QPointer<frmBrowser> v;
};

TEST_F(HelpViewerTest, OpensTheIndexWithItsTitleAndTheSixButtons)
{
    ouvre();
    EXPECT_EQ(page(), QStringLiteral("index.htm"));
    QApplication::processEvents();
    QTest::qWait(150); // the timer sets the title once the page is idle
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Sommaire"));
    const QList<std::pair<const char*, const char*>> boutons = {
        {"Back", "Précédent"},    {"Next", "Suivant"},     {"Stop", "Arrêter"},
        {"Refresh", "Actualiser"}, {"Home", "Démarrage"}, {"Search", "Rechercher"}};
    for (const auto& [cle, texte] : boutons)
        EXPECT_EQ(enfant<QAction>(cle)->text(), QString::fromUtf8(texte)) << cle;
    EXPECT_EQ(enfant<QPushButton>("Command1")->text(), QStringLiteral("&Retour"));
}

TEST_F(HelpViewerTest, RefusesEveryAddressOutsideTheHelpFolder)
{
    ouvre();
    // Starting from a.htm rather than the index makes a wrongly accepted index.htm visible as a
    // change of page.
    tape(QStringLiteral("a.htm"));
    ASSERT_EQ(page(), QStringLiteral("a.htm"));
    const QStringList refusees = {
        QStringLiteral("https://example.com/index.htm"),
        QStringLiteral("http://127.0.0.1/a.htm"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("ftp://example.com/a.htm"),
        dir.path() + QStringLiteral("/dehors.htm"),
        QStringLiteral("../dehors.htm"),
        QStringLiteral("file:///etc/passwd"),
    };
    for (const QString& adresse : refusees) {
        tape(adresse);
        EXPECT_EQ(page(), QStringLiteral("a.htm")) << qPrintable(adresse);
        EXPECT_TRUE(etat().startsWith(QStringLiteral("Adresse refusée"))) << qPrintable(etat());
    }
    // A link of a page to the network is refused the same way.
    v->page()->setSource(QUrl(QStringLiteral("https://example.com/")));
    // Setting the source directly bypasses the address box, so the page view itself has to refuse.
    EXPECT_EQ(page(), QStringLiteral("a.htm"));
}

TEST_F(HelpViewerTest, PicturesFromOutsideTheFolderAreNotRead)
{
    // The file really exists, so a refusal cannot be mistaken for a missing picture.
    QFile secret(dir.path() + QStringLiteral("/secret.png"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not a picture");
    secret.close();
    ouvre();
    tape(QStringLiteral("b.htm"));
    const QUrl dehors = QUrl::fromLocalFile(secret.fileName());
    // An invalid result means that nothing was loaded. The same call on a.htm just below must
    // succeed, which shows that it does not refuse everything.
    EXPECT_FALSE(v->page()->loadResource(QTextDocument::ImageResource, dehors).isValid());
    EXPECT_TRUE(v->page()
                    ->loadResource(QTextDocument::HtmlResource,
                                   QUrl::fromLocalFile(aide + QStringLiteral("/a.htm")))
                    .toString()
                    .contains(QStringLiteral("RAC")));
}

TEST_F(HelpViewerTest, BackThenNextReturnsToTheSecondPage)
{
    ouvre();
    tape(QStringLiteral("a.htm"));
    tape(QStringLiteral("b.htm"));
    // The history is index.htm, a.htm, b.htm with the last one current. Two steps back reach the
    // start, where Back must be disabled; two steps forward reach the end, where Next must be.
    clique("Back");
    EXPECT_EQ(page(), QStringLiteral("a.htm"));
    clique("Back");
    EXPECT_EQ(page(), QStringLiteral("index.htm"));
    EXPECT_FALSE(enfant<QAction>("Back")->isEnabled());
    clique("Next");
    clique("Next");
    EXPECT_EQ(page(), QStringLiteral("b.htm"));
    EXPECT_FALSE(enfant<QAction>("Next")->isEnabled());
    clique("Home");
    EXPECT_EQ(page(), QStringLiteral("index.htm"));
}

TEST_F(HelpViewerTest, APageReachedTwiceIsListedOnceAtTheTop)
{
    ouvre();
    tape(QStringLiteral("a.htm"));
    tape(QStringLiteral("b.htm"));
    tape(QStringLiteral("a.htm"));
    auto* box = enfant<QComboBox>("cboAddress");
    QStringList liste;
    for (int i = 0; i < box->count(); ++i)
        liste << QFileInfo(box->itemText(i)).fileName();
    // Four pages were shown, index, a, b and a again, but the list has three entries: the second
    // visit moves a.htm to the top instead of adding a line.
    EXPECT_EQ(liste, (QStringList{QStringLiteral("a.htm"), QStringLiteral("b.htm"),
                                  QStringLiteral("index.htm")}));
    EXPECT_EQ(box->currentIndex(), 0);
    // Choosing an entry of the list opens it.
    box->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    emit box->activated(1);
    QApplication::processEvents();
    EXPECT_EQ(page(), QStringLiteral("b.htm"));
}

TEST_F(HelpViewerTest, SearchListsThePagesHoldingTheWords)
{
    ouvre();
    auto* champ = enfant<QLineEdit>("txtRecherche");
    QTest::keyClicks(champ, QStringLiteral("rac"));
    clique("Search");
    // The results are a page with a source of its own, so they enter the history and Back can
    // return to them.
    EXPECT_TRUE(kal::PageView::estRecherche(v->page()->source()));
    const QString html = v->page()->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("a.htm"))) << qPrintable(html);
    // "rac" is a word of page A only: "trace" in page B does not count.
    EXPECT_FALSE(html.contains(QStringLiteral("b.htm")));
    // Results link to the pages, and following one works.
    v->page()->setSource(QUrl::fromLocalFile(aide + QStringLiteral("/a.htm")));
    EXPECT_EQ(page(), QStringLiteral("a.htm"));
    clique("Back");
    EXPECT_TRUE(kal::PageView::estRecherche(v->page()->source()));
}

TEST(HelpSearch, FindsWholeWordsWhateverTheCaseAndAccents)
{
    const kal::HelpSearch index(QStringLiteral(KAL_AIDE_SOURCE));
    ASSERT_FALSE(index.pages().isEmpty());
    auto pages = [&index](const QString& mots) {
        QStringList noms;
        for (const kal::Trouvaille& t : index.cherche(mots))
            noms << QFileInfo(t.chemin).fileName();
        return noms;
    };
    EXPECT_TRUE(pages(QStringLiteral("RAC")).contains(QStringLiteral("notation.htm")));
    EXPECT_TRUE(pages(QStringLiteral("rac")).contains(QStringLiteral("notation.htm")));
    EXPECT_TRUE(pages(QStringLiteral("racine CARREE")).contains(QStringLiteral("notation.htm")));
    // A page must hold all the words: RAC alone finds some, but adding a word that none of them
    // has empties the result. A query of blanks finds nothing, rather than every page.
    EXPECT_TRUE(pages(QStringLiteral("RAC zxqwv")).isEmpty());
    EXPECT_TRUE(pages(QStringLiteral("   ")).isEmpty());
    const QList<kal::Trouvaille> t = index.cherche(QStringLiteral("RAC"));
    ASSERT_FALSE(t.isEmpty());
    EXPECT_TRUE(t.front().extrait.contains(QStringLiteral("RAC"), Qt::CaseInsensitive));
}

TEST(HelpViewer, OpensOverTheMainWindowEvenWithoutHelpFolder)
{
    QTemporaryDir dir;
    QMainWindow principale;
    principale.setGeometry(60, 70, 640, 480);
    principale.show();
    QApplication::processEvents();
    QPointer<frmBrowser> v = new frmBrowser(dir.path() + QStringLiteral("/Aide"), &principale);
    v->show();
    QApplication::processEvents();
    EXPECT_EQ(v->geometry(), principale.geometry());
    EXPECT_TRUE(v->page()->toPlainText().contains(QStringLiteral("Page introuvable")));
    // "&Retour" closes and discards the viewer.
    QTest::mouseClick(v->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    QApplication::processEvents();
    // processEvents does not carry out deferred deletions when called outside an event loop, so
    // they are delivered here by hand; otherwise v could still point to the viewer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(v.isNull());
}

TEST(HelpFolder, TheFirstFolderHoldingTheIndexWins)
{
    QTemporaryDir dir;
    const QStringList dossiers = kal::dossiersAide(dir.path());
    ASSERT_FALSE(dossiers.isEmpty());
    // The folder under AppPath is the last candidate, so it serves only when no earlier one holds
    // an index.
    EXPECT_EQ(dossiers.last(), QDir::cleanPath(dir.path() + QStringLiteral("/Aide")));
    // Without any index, the first folder is where the viewer looks.
    if (!QFileInfo::exists(dossiers.front() + QStringLiteral("/index.htm"))) {
        EXPECT_EQ(kal::dossierAide(dir.path()), dossiers.front());
        ecrit(dir.path() + QStringLiteral("/Aide/index.htm"), QStringLiteral("x"), QString());
        EXPECT_EQ(kal::dossierAide(dir.path()), QDir::cleanPath(dir.path() + QStringLiteral("/Aide")));
    }
}

} // namespace

namespace {

// Every page of the help as built links only to pages and pictures that
// exist, and each page is reachable from the index.
TEST(HelpPages, EveryLinkAndPictureOfTheBuiltPagesExists)
{
    const QString dossier = QStringLiteral(KAL_AIDE_BUILD);
    ASSERT_TRUE(QFileInfo::exists(dossier + QStringLiteral("/index.htm"))) << KAL_AIDE_BUILD;
    // Captures the target of a link or picture without its fragment: a.htm#x gives a.htm, while a
    // bare #x gives an empty string, which is skipped below as a link within the page.
    const QRegularExpression lien(QStringLiteral("(?:href|src)=\"([^\"#]*)(?:#[^\"]*)?\""));
    QSet<QString> atteintes{QStringLiteral("index.htm")};
    const QStringList pages = QDir(dossier).entryList({QStringLiteral("*.htm")}, QDir::Files);
    // Guards against an almost empty folder, on which the loops below would pass with little or
    // nothing checked.
    EXPECT_GE(pages.size(), 15);
    for (const QString& page : pages) {
        QFile f(dossier + QLatin1Char('/') + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<title>"))) << qPrintable(page);
        for (auto it = lien.globalMatch(html); it.hasNext();) {
            const QString cible = it.next().captured(1);
            if (cible.isEmpty())
                continue;
            EXPECT_FALSE(cible.contains(QStringLiteral("://"))) << qPrintable(page) << " " << qPrintable(cible);
            EXPECT_TRUE(QFileInfo::exists(dossier + QLatin1Char('/') + cible))
                << qPrintable(page) << " -> " << qPrintable(cible);
            // Only links in index.htm itself are collected, so a page reached through another page
            // alone does not count.
            if (cible.endsWith(QStringLiteral(".htm")) && page == QStringLiteral("index.htm"))
                atteintes.insert(cible);
        }
    }
    for (const QString& page : pages)
        EXPECT_TRUE(atteintes.contains(page)) << qPrintable(page) << " is not linked from the index";
}

} // namespace

namespace {

// Run by the installation check from the installed bin directory: the help
// is found under share/kalimbre/Aide of the prefix.
TEST(InstalledHelp, FoundUnderTheSharedFolder)
{
    const QString prefix = qEnvironmentVariable("KAL_INSTALLED_PREFIX");
    if (prefix.isEmpty())
        GTEST_SKIP() << "run by the installation check only";
    QTemporaryDir appPath; // a user's AppPath without any help
    const QString trouve = kal::dossierAide(appPath.path());
    // Canonical paths make two spellings of the folder equal, through symbolic links for instance.
    // A path that does not exist gives an empty one, so the existence of the index is checked as
    // well.
    EXPECT_EQ(QFileInfo(trouve).canonicalFilePath(),
              QFileInfo(prefix + QStringLiteral("/share/kalimbre/Aide")).canonicalFilePath());
    EXPECT_TRUE(QFileInfo::exists(trouve + QStringLiteral("/index.htm")));
}

} // namespace
