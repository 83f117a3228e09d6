// The start-up window: the installation marker decides whether the main
// window opens at once.

#include "mainwindow/startup.h"

#include "asuser.h"
#include "definitions/safefile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

using namespace kal;

namespace {

// Only the size matters to the callers, so the content is filler. An ASSERT that fails here leaves
// this helper alone: the calling test goes on.
void writeMarker(const QString& dir, int size)
{
    QFile f(dir + QStringLiteral("/Kalimbre_finir.exe"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

} // namespace

// The parameter is the marker's size in bytes; a negative one means no marker at all.
class StartupMarkerSize : public ::testing::TestWithParam<int> {};

TEST_P(StartupMarkerSize, MarkerSizeDecides)
{
    const int size = GetParam();
    QTemporaryDir dir;
    if (size >= 0)
        writeMarker(dir.path(), size);
    Startup dem(dir.path());
    int opened = 0;
    // Set before start(), which calls it at once when no installation is pending. Counting the
    // calls also shows that the window is not opened twice.
    dem.openWindow = [&] { ++opened; };
    dem.start();
    // The limit itself counts as finished: 200 bytes open the main window, 201 keep the start-up
    // window on screen.
    const bool pending = size > 200;
    EXPECT_EQ(dem.isVisible(), pending);
    EXPECT_EQ(opened, pending ? 0 : 1);
    EXPECT_EQ(dem.windowTitle(), QStringLiteral("Démarrage du kalimbre"));
}

// No file, an empty one, and the two sizes on either side of the limit.
INSTANTIATE_TEST_SUITE_P(Sizes, StartupMarkerSize, ::testing::Values(-1, 0, 200, 201));

TEST(StartupFinish, OkSuiteRewritesTheMarkerAndOpensTheWindow)
{
    QTemporaryDir dir;
    // Well above 200 bytes, so the installation is taken as pending.
    writeMarker(dir.path(), 5000);
    Startup dem(dir.path());
    int opened = 0;
    dem.openWindow = [&] { ++opened; };
    dem.start();
    auto* ok = dem.findChild<QPushButton*>("Command1");
    ASSERT_NE(ok, nullptr);
    // The button is offered only once the timer has fired.
    EXPECT_FALSE(ok->isVisible());
    auto* timer = dem.findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    // Raises the signal without waiting the five seconds. The timer is not stopped by this, so the
    // check that it is inactive shows that the handler stops it.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_TRUE(ok->isVisible());
    EXPECT_FALSE(timer->isActive());
    ok->click();
    EXPECT_EQ(opened, 1);
    QFile f(dir.filePath("Kalimbre_finir.exe"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    // The new marker must stay within the limit of 200 bytes, or the next start would wait again.
    EXPECT_LE(content.size(), 200);
    // Trimmed because the file ends with a line end after the text.
    EXPECT_EQ(QString::fromUtf8(content).trimmed(), Startup::finishedMarkerText());

    // The next start opens the main window at once.
    Startup next(dir.path());
    int again = 0;
    next.openWindow = [&] { ++again; };
    next.start();
    EXPECT_EQ(again, 1);
    EXPECT_FALSE(next.isVisible());
}

namespace {

// Startup owns its prompts, so the messages go to a list that belongs to the test. That list must
// outlive the Startup, hence its declaration before it in the tests.
struct Told : Prompts {
    QStringList* messages;
    explicit Told(QStringList* m) : messages(m) {}
    void message(QWidget*, const QString& text) override { *messages << text; }
};

} // namespace

TEST(StartupFinish, APendingMarkerIsNeverRun)
{
    // A marker that is a program: the window waits for "Ok suite", the
    // program does not run.
    QTemporaryDir dir;
    const QString marker = dir.filePath("Kalimbre_finir.exe");
    {
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // If run, the script would leave a file finir.ran beside itself, which the test looks for
        // later.
        f.write("#!/bin/sh\necho ok > \"$(dirname \"$0\")/finir.ran\"\n");
        // Brings the file above 200 bytes so that it counts as pending; as a shell comment the
        // padding leaves the script able to run.
        f.write(QByteArray(300, '#'));
        f.write("\n");
        f.close();
        // With the execute permission, only the choice not to start it keeps the program from
        // running.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList messages;
    Startup dem(dir.path(), std::make_unique<Told>(&messages));
    int opened = 0;
    dem.openWindow = [&] { ++opened; };
    dem.start();
    EXPECT_TRUE(dem.isVisible());
    EXPECT_EQ(opened, 0);
    QThread::msleep(500); // time enough for a program started to have run
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("finir.ran")));

    auto* timer = dem.findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    QMetaObject::invokeMethod(timer, "timeout");
    dem.findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared whole, line end included: nothing of the longer script may remain after the new
    // text.
    EXPECT_EQ(f.readAll(), Startup::finishedMarkerText().toUtf8() + "\r\n");
    // Looked for again, as the click on the button must not start the program either.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("finir.ran")));
}

TEST(StartupFinish, AWriteProtectedMarkerIsNotReplaced)
{
    // Root can write a file whose permissions forbid it, so the refusal shows only for an ordinary
    // user.
    KALTEST_AS_NORMAL_USER();
    QTemporaryDir dir;
    writeMarker(dir.path(), 5000);
    const QString marker = dir.filePath("Kalimbre_finir.exe");
    ASSERT_TRUE(QFile::setPermissions(marker, QFile::ReadOwner));
    QStringList messages;
    // The prompts pass to the Startup; messages stays readable here.
    Startup dem(dir.path(), std::make_unique<Told>(&messages));
    int opened = 0;
    dem.openWindow = [&] { ++opened; };
    dem.start();
    QMetaObject::invokeMethod(dem.findChild<QTimer*>("Timer1"), "timeout");
    dem.findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(opened, 1); // the main window opens all the same
    // The failed replacement is told once, with the path of the marker in the phrase.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(writeProtectedPhrase(marker))) << messages[0].toStdString();
    // The old content is whole and the protection still there: the marker is neither cut short nor
    // made writable to get round the refusal.
    EXPECT_EQ(QFileInfo(marker).size(), 5000);
    EXPECT_FALSE(QFileInfo(marker).isWritable());
}
