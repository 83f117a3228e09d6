// The help viewer, driven as a user would: the address box, the toolbar,
// the search field; pages are real files in a temporary help folder.

#include "help/helpfolder.h"
#include "help/helpsearch.h"
#include "help/frmbrowser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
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

// Writes a small UTF-8 page, creating its folder if needed. The file is flushed and closed when f
// goes out of scope, so the page can be read as soon as this returns. A failed ASSERT leaves this
// function only, not the test that called it.
void writePage(const QString& path, const QString& title, const QString& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                           "<body>%2</body></html>")
                .arg(title, body)
                .toUtf8());
}

// Gives each test its own temporary folder with three linked or lone pages under Aide and one page
// beside it. The viewer is not opened by SetUp: a test calls openViewer() itself, after adding the
// files it needs, then acts through typeAddress() and click() and reads the result with page() and
// status().
class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        helpDir = dir.path() + QStringLiteral("/Aide");
        writePage(helpDir + QStringLiteral("/index.htm"), QStringLiteral("Sommaire"),
              QStringLiteral("<a href=\"a.htm\">A</a> <a href=\"https://example.com/\">dehors</a>"));
        writePage(helpDir + QStringLiteral("/a.htm"), QStringLiteral("Page A"),
              QStringLiteral("<p>La fonction RAC donne la racine carrée.</p>"));
        // The picture's address climbs one level, to secret.png beside Aide. The word "trace"
        // holds the letters "rac", which the search test uses to tell whole words from parts of
        // words.
        writePage(helpDir + QStringLiteral("/b.htm"), QStringLiteral("Page B"),
              QStringLiteral("<p>On trace une courbe.</p><img src=\"../secret.png\">"));
        // A page that really exists outside the help folder, so that its refusal cannot come from
        // a missing file.
        writePage(dir.path() + QStringLiteral("/dehors.htm"), QStringLiteral("Dehors"),
              QStringLiteral("<p>hors du dossier</p>"));
    }
    void openViewer(QWidget* over = nullptr)
    {
        v = new frmBrowser(helpDir, over);
        v->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The pointer is null if the test opened no viewer or if the viewer is already destroyed.
        if (v)
            v->close();
        QApplication::processEvents();
    }
    template <class T> T* child(const char* name)
    {
        T* c = v->findChild<T*>(QString::fromLatin1(name));
        // An ASSERT cannot be used in a function that returns a value, so a missing child is
        // reported here under its name.
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Types an address in the box and presses Enter.
    void typeAddress(const QString& address)
    {
        auto* box = child<QComboBox>("cboAddress");
        // Selects the address already shown, so that the typed one replaces it instead of being
        // added to it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), address);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // The key is the object name of the action. Triggering a disabled action does nothing in Qt,
    // so the tests check isEnabled() separately.
    void click(const char* key)
    {
        child<QAction>(key)->trigger();
        QApplication::processEvents();
    }
    QString page() const { return QFileInfo(v->page()->source().toLocalFile()).fileName(); }
    QString status() { return child<QStatusBar>("Stbw")->currentMessage(); }

    QTemporaryDir dir;
    QString helpDir;
    QPointer<frmBrowser> v;
};

TEST_F(HelpViewerTest, OpensTheIndexWithItsTitleAndTheSixButtons)
{
    openViewer();
    EXPECT_EQ(page(), QStringLiteral("index.htm"));
    QApplication::processEvents();
    QTest::qWait(150); // the timer sets the title once the page is idle
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Sommaire"));
    const QList<std::pair<const char*, const char*>> buttons = {
        {"Back", "Précédent"},    {"Next", "Suivant"},     {"Stop", "Arrêter"},
        {"Refresh", "Actualiser"}, {"Home", "Démarrage"}, {"Search", "Rechercher"}};
    for (const auto& [key, text] : buttons)
        EXPECT_EQ(child<QAction>(key)->text(), QString::fromUtf8(text)) << key;
    // The "&" is part of the text: it marks the keyboard shortcut and is not drawn.
    EXPECT_EQ(child<QPushButton>("Command1")->text(), QStringLiteral("&Retour"));
}

TEST_F(HelpViewerTest, RefusesEveryAddressOutsideTheHelpFolder)
{
    openViewer();
    // Starts from a.htm rather than the index, so that falling back to the index after a refusal
    // would fail the test too.
    typeAddress(QStringLiteral("a.htm"));
    ASSERT_EQ(page(), QStringLiteral("a.htm"));
    const QStringList refused = {
        QStringLiteral("https://example.com/index.htm"),
        QStringLiteral("http://127.0.0.1/a.htm"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("ftp://example.com/a.htm"),
        dir.path() + QStringLiteral("/dehors.htm"),
        QStringLiteral("../dehors.htm"),
        QStringLiteral("file:///etc/passwd"),
    };
    // A refusal shows in two ways: the page stays where it was and the status bar says why.
    for (const QString& address : refused) {
        typeAddress(address);
        EXPECT_EQ(page(), QStringLiteral("a.htm")) << qPrintable(address);
        EXPECT_TRUE(status().startsWith(QStringLiteral("Adresse refusée"))) << qPrintable(status());
    }
    // A link of a page to the network is refused the same way.
    v->page()->setSource(QUrl(QStringLiteral("https://example.com/")));
    EXPECT_EQ(page(), QStringLiteral("a.htm"));
}

TEST_F(HelpViewerTest, PicturesFromOutsideTheFolderAreNotRead)
{
    // The file must exist, or the empty resource below would prove nothing.
    QFile secret(dir.path() + QStringLiteral("/secret.png"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not a picture");
    secret.close();
    openViewer();
    typeAddress(QStringLiteral("b.htm"));
    const QUrl outside = QUrl::fromLocalFile(secret.fileName());
    EXPECT_FALSE(v->page()->loadResource(QTextDocument::ImageResource, outside).isValid());
    // The counterpart of the check above: a page inside the folder is still read, so
    // loadResource() does not simply refuse everything.
    EXPECT_TRUE(v->page()
                    ->loadResource(QTextDocument::HtmlResource,
                                   QUrl::fromLocalFile(helpDir + QStringLiteral("/a.htm")))
                    .toString()
                    .contains(QStringLiteral("RAC")));
}

// The history is index, a, b. Two steps back reach its start, where "Back" is disabled, and two
// steps forward reach its end, where "Next" is disabled.
TEST_F(HelpViewerTest, BackThenNextReturnsToTheSecondPage)
{
    openViewer();
    typeAddress(QStringLiteral("a.htm"));
    typeAddress(QStringLiteral("b.htm"));
    click("Back");
    EXPECT_EQ(page(), QStringLiteral("a.htm"));
    click("Back");
    EXPECT_EQ(page(), QStringLiteral("index.htm"));
    EXPECT_FALSE(child<QAction>("Back")->isEnabled());
    click("Next");
    click("Next");
    EXPECT_EQ(page(), QStringLiteral("b.htm"));
    EXPECT_FALSE(child<QAction>("Next")->isEnabled());
    click("Home");
    EXPECT_EQ(page(), QStringLiteral("index.htm"));
}

TEST_F(HelpViewerTest, APageReachedTwiceIsListedOnceAtTheTop)
{
    openViewer();
    typeAddress(QStringLiteral("a.htm"));
    typeAddress(QStringLiteral("b.htm"));
    typeAddress(QStringLiteral("a.htm"));
    auto* box = child<QComboBox>("cboAddress");
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << QFileInfo(box->itemText(i)).fileName();
    // Four pages were shown (index, a, b, a) but three entries are expected, the latest first: the
    // second visit moves a.htm to the top instead of adding it again.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("a.htm"), QStringLiteral("b.htm"),
                                  QStringLiteral("index.htm")}));
    EXPECT_EQ(box->currentIndex(), 0);
    // Choosing an entry of the list opens it.
    box->setCurrentIndex(1);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the test emits it.
    emit box->activated(1);
    QApplication::processEvents();
    EXPECT_EQ(page(), QStringLiteral("b.htm"));
}

TEST_F(HelpViewerTest, SearchListsThePagesHoldingTheWords)
{
    openViewer();
    auto* field = child<QLineEdit>("txtRecherche");
    QTest::keyClicks(field, QStringLiteral("rac"));
    click("Search");
    // The results are shown as a page with an address of its own, which isSearch() recognises.
    // That is why "Back" can return to them at the end of this test.
    EXPECT_TRUE(kal::PageView::isSearch(v->page()->source()));
    const QString html = v->page()->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("a.htm"))) << qPrintable(html);
    // "rac" is a word of page A only: "trace" in page B does not count.
    EXPECT_FALSE(html.contains(QStringLiteral("b.htm")));
    // Results link to the pages, and following one works.
    v->page()->setSource(QUrl::fromLocalFile(helpDir + QStringLiteral("/a.htm")));
    EXPECT_EQ(page(), QStringLiteral("a.htm"));
    click("Back");
    EXPECT_TRUE(kal::PageView::isSearch(v->page()->source()));
}

// Searches the real help pages rather than those of the fixture. The lambda reduces the hits to
// file names, so the checks do not depend on where the folder is.
TEST(HelpSearch, FindsWholeWordsWhateverTheCaseAndAccents)
{
    const kal::HelpSearch index(QStringLiteral(KAL_AIDE_SOURCE));
    ASSERT_FALSE(index.pages().isEmpty());
    auto pages = [&index](const QString& words) {
        QStringList names;
        for (const kal::SearchHit& t : index.find(words))
            names << QFileInfo(t.path).fileName();
        return names;
    };
    EXPECT_TRUE(pages(QStringLiteral("RAC")).contains(QStringLiteral("notation.htm")));
    EXPECT_TRUE(pages(QStringLiteral("rac")).contains(QStringLiteral("notation.htm")));
    EXPECT_TRUE(pages(QStringLiteral("racine CARREE")).contains(QStringLiteral("notation.htm")));
    // All the words must be found: "RAC" alone has hits, but the unknown word beside it empties
    // the result.
    EXPECT_TRUE(pages(QStringLiteral("RAC zxqwv")).isEmpty());
    // Blanks hold no word, and give no page rather than all of them.
    EXPECT_TRUE(pages(QStringLiteral("   ")).isEmpty());
    const QList<kal::SearchHit> t = index.find(QStringLiteral("RAC"));
    ASSERT_FALSE(t.isEmpty());
    EXPECT_TRUE(t.front().excerpt.contains(QStringLiteral("RAC"), Qt::CaseInsensitive));
}

// The Aide folder is never created here: the viewer must still open, with a page saying that
// nothing was found, and take the geometry of the window it is given.
TEST(HelpViewer, OpensOverTheMainWindowEvenWithoutHelpFolder)
{
    QTemporaryDir dir;
    QMainWindow mainWindow;
    mainWindow.setGeometry(60, 70, 640, 480);
    mainWindow.show();
    QApplication::processEvents();
    QPointer<frmBrowser> v = new frmBrowser(dir.path() + QStringLiteral("/Aide"), &mainWindow);
    v->show();
    QApplication::processEvents();
    EXPECT_EQ(v->geometry(), mainWindow.geometry());
    EXPECT_TRUE(v->page()->toPlainText().contains(QStringLiteral("Page introuvable")));
    // "&Retour" closes and discards the viewer.
    QTest::mouseClick(v->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    QApplication::processEvents();
    // Delivers the pending deletion, as no event loop runs here to do it; only then can the
    // pointer be null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(v.isNull());
}

TEST(HelpFolder, TheFirstFolderHoldingTheIndexWins)
{
    QTemporaryDir dir;
    const QStringList folders = kal::helpFolders(dir.path());
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.last(), QDir::cleanPath(dir.path() + QStringLiteral("/Aide")));
    // Without any index, the first folder is where the viewer looks.
    if (!QFileInfo::exists(folders.front() + QStringLiteral("/index.htm"))) {
        // Run only where the first folder has no index; otherwise that folder would win whatever
        // is written in the temporary one. The answer must move from the first folder to the last
        // once the last holds an index.
        EXPECT_EQ(kal::helpFolder(dir.path()), folders.front());
        writePage(dir.path() + QStringLiteral("/Aide/index.htm"), QStringLiteral("x"), QString());
        EXPECT_EQ(kal::helpFolder(dir.path()), QDir::cleanPath(dir.path() + QStringLiteral("/Aide")));
    }
}

} // namespace

namespace {

// Every page of the help as built links only to pages and pictures that
// exist, and each page is reachable from the index.
TEST(HelpPages, EveryLinkAndPictureOfTheBuiltPagesExists)
{
    const QString folder = QStringLiteral(KAL_AIDE_BUILD);
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/index.htm"))) << KAL_AIDE_BUILD;
    // Captures the address without its anchor: "notation.htm#x" gives "notation.htm", and "#x"
    // gives an empty string, skipped below as a link within the page.
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#]*)(?:#[^\"]*)?\""));
    // The index counts as reached from the start, since it need not link to itself.
    QSet<QString> reached{QStringLiteral("index.htm")};
    const QStringList pages = QDir(folder).entryList({QStringLiteral("*.htm")}, QDir::Files);
    // With an empty folder the loops below would check nothing and pass.
    EXPECT_GE(pages.size(), 15);
    for (const QString& page : pages) {
        QFile f(folder + QLatin1Char('/') + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<title>"))) << qPrintable(page);
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.isEmpty())
                continue;
            EXPECT_FALSE(target.contains(QStringLiteral("://"))) << qPrintable(page) << " " << qPrintable(target);
            EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + target))
                << qPrintable(page) << " -> " << qPrintable(target);
            // Only links found in the index itself count, so a page linked from another page alone
            // fails the last check.
            if (target.endsWith(QStringLiteral(".htm")) && page == QStringLiteral("index.htm"))
                reached.insert(target);
        }
    }
    for (const QString& page : pages)
        EXPECT_TRUE(reached.contains(page)) << qPrintable(page) << " is not linked from the index";
}

// The page of the surface renderings shows the same surface drawn three
// ways: three pictures, each different from the two others.
TEST(HelpPages, TheRenderingPageShowsThreeDifferentPictures)
{
    const QString folder = QStringLiteral(KAL_AIDE_BUILD);
    QFile f(folder + QStringLiteral("/rendu.htm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("Rendu des surfaces")));
    std::vector<QImage> pictures;
    for (const char* name : {"fil", "cache", "eclaire"}) {
        const QString src = QStringLiteral("images/rendu_%1.png").arg(QLatin1String(name));
        EXPECT_TRUE(html.contains(src)) << name;
        pictures.emplace_back(folder + QLatin1Char('/') + src);
        // A QImage is null when its file is missing or cannot be decoded. Stopping here also
        // ensures that the three pictures exist before they are compared by index.
        ASSERT_FALSE(pictures.back().isNull()) << name;
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    // The third comparison is needed: the two above would still pass if the first and last
    // pictures were equal.
    EXPECT_NE(pictures[0], pictures[2]);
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
    const QString found = kal::helpFolder(appPath.path());
    // Canonical paths make two spellings of one folder equal, through symbolic links for instance.
    // They are empty for a folder that does not exist, so the check of index.htm below is needed
    // as well.
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(),
              QFileInfo(prefix + QStringLiteral("/share/kalimbre/Aide")).canonicalFilePath());
    EXPECT_TRUE(QFileInfo::exists(found + QStringLiteral("/index.htm")));
}

} // namespace
