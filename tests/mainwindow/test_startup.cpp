// The start-up window: the installation marker decides whether the main
// window opens at once.

#include "mainwindow/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace kal;

namespace {

// Runs the start-up window on a temporary directory whose marker file has a chosen size, and
// checks whether the main window opens at once or the start-up window stays. The opening is
// replaced by a counter, which must be set before demarre because demarre may call it straight
// away. The last test then follows the waiting branch through its timer and button to the
// rewritten marker, and starts again from that marker.
void writeMarker(const QString& dir, int size)
{
    QFile f(dir + QStringLiteral("/Kalimbre_finir.exe"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

} // namespace

class Startup : public ::testing::TestWithParam<int> {};

TEST_P(Startup, MarkerSizeDecides)
{
    const int size = GetParam();
    QTemporaryDir dir;
    // A negative size means that there is no marker file at all, which is not the same case as an
    // empty one.
    if (size >= 0)
        writeMarker(dir.path(), size);
    Demarrage dem(dir.path());
    int opened = 0;
    dem.ouvreFenetre = [&] { ++opened; };
    dem.demarre();
    // 200 bytes still open the main window and 201 do not, so the parameters lie on both sides of
    // the limit.
    const bool pending = size > 200;
    EXPECT_EQ(dem.isVisible(), pending);
    EXPECT_EQ(opened, pending ? 0 : 1);
    EXPECT_EQ(dem.windowTitle(), QStringLiteral("Démarrage du kalimbre"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Startup, ::testing::Values(-1, 0, 200, 201));

TEST(StartupFinish, OkSuiteRewritesTheMarkerAndOpensTheWindow)
{
    QTemporaryDir dir;
    writeMarker(dir.path(), 5000);
    Demarrage dem(dir.path());
    int opened = 0;
    dem.ouvreFenetre = [&] { ++opened; };
    dem.demarre();
    auto* ok = dem.findChild<QPushButton*>("Command1");
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isVisible());
    auto* timer = dem.findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    // Emits the signal directly, which spares the test the five seconds.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_TRUE(ok->isVisible());
    EXPECT_FALSE(timer->isActive());
    ok->click();
    EXPECT_EQ(opened, 1);
    QFile f(dir.filePath("Kalimbre_finir.exe"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    // The new marker has to stay within 200 bytes, or the next start would wait again.
    EXPECT_LE(content.size(), 200);
    EXPECT_EQ(QString::fromUtf8(content).trimmed(), Demarrage::texteMarqueurFini());

    // The next start opens the main window at once.
    Demarrage next(dir.path());
    int again = 0;
    next.ouvreFenetre = [&] { ++again; };
    next.demarre();
    EXPECT_EQ(again, 1);
    EXPECT_FALSE(next.isVisible());
}
