#pragma once
// Tests of what a normal user may not do (write a protected file) mean
// nothing as root, which writes anyway. As root, such a test runs again in a
// child process of the same test program as the user "nobody" (setpriv), and
// the child's result is the test's.
//
//     TEST(Suite, Name) { KALTEST_AS_NORMAL_USER(); ...the test itself... }
//
// The files the test makes are then made by that user, in its own temporary
// directories.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <unistd.h>

namespace kaltest {

// True when the test's body is to run in this process.
inline bool runsAsNormalUser()
{
    if (::geteuid() != 0)
        return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()),
                                    QString::fromUtf8(test->name()));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                 filter});
    if (!child.waitForStarted()) {
        std::printf("setpriv is missing: the test cannot run as a normal user.\n");
        return false;
    }
    child.waitForFinished(120000);
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << out.toStdString();
    return false;
}

} // namespace kaltest

#define KALTEST_AS_NORMAL_USER()                                                             \
    do {                                                                                   \
        if (!::kaltest::runsAsNormalUser())                                                \
            return;                                                                        \
    } while (0)
