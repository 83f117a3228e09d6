// The "?" menu of the main window opens the about box and the help viewer.

#include "mainwindow/windowfixture.h"

#include "help/frmabout.h"
#include "help/frmbrowser.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using HelpMenuTest = kaltest::WindowTest;

// Both windows are looked up by object name among the children of the main window, so the test
// also fails if they are created without it as ancestor.
TEST_F(HelpMenuTest, HelpMenuOpensTheViewerOverTheWindowAndTheAboutBox)
{
    open();
    trigger("mnuaide_1");
    auto* viewer = w->findChild<kal::frmBrowser*>(QStringLiteral("frmBrowser"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->geometry(), w->geometry());
    EXPECT_EQ(QFileInfo(viewer->page()->source().toLocalFile()).fileName(),
              QStringLiteral("index.htm"));
    // Asked again, the same viewer comes to the front.
    trigger("mnuaide_1");
    // Counts the children, hidden ones included, so a second viewer would be seen even behind the
    // first.
    EXPECT_EQ(w->findChildren<kal::frmBrowser*>().size(), 1);

    trigger("mnuaide_0");
    auto* about = w->findChild<kal::frmAbout*>(QStringLiteral("frmAbout"));
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
    auto* info = about->findChild<QPlainTextEdit*>(QStringLiteral("txtInfos"));
    ASSERT_NE(info, nullptr);
    const QString t = info->toPlainText();
    // The path is expected with the separators of the platform, and comes from the window itself:
    // this ties the box to the real facts.
    EXPECT_TRUE(t.contains(QDir::toNativeSeparators(w->AppPath()))) << qPrintable(t);
    EXPECT_TRUE(t.contains(QStringLiteral("Lisurf.lsu"))) << qPrintable(t);
    viewer->close();
    about->close();
}

} // namespace
