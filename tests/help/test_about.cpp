// The about box: texts, version of the build, "&Infos système...".

#include "help/frmabout.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the format on fixed numbers first, then rebuilds the text expected for this build from
// KAL_VERSION, so a new version needs no change here.
TEST(About, VersionReadsMajorMinorRevision)
{
    EXPECT_EQ(kal::versionText(1, 1, 2), QStringLiteral("Version 1.1.2"));
    // The version of this build, as CMake's project(VERSION) gives it.
    QStringList parts = QStringLiteral(KAL_VERSION).split(QLatin1Char('.'));
    // Pads a short version so that parts[2] can be read below: "1.2" becomes 1, 2, 0.
    while (parts.size() < 3)
        parts << QStringLiteral("0");
    const QString expected = parts.size() == 4
        ? kal::versionText(parts[0].toInt(), parts[1].toInt(), parts[3].toInt())
        : kal::versionText(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    EXPECT_EQ(kal::programVersionText(), expected);
}

TEST(About, ShowsTitleVersionDescriptionAndIcon)
{
    // The QPointer turns null when the box is destroyed, which the last check relies on.
    QPointer<kal::frmAbout> a = new kal::frmAbout([] { return kal::ProgramFacts{}; });
    a->show();
    QApplication::processEvents();
    EXPECT_EQ(a->windowTitle(), QStringLiteral("À propos de Kalimbre"));
    // A missing label gives "<absent>", so the comparison fails with a readable value instead of a
    // null pointer being followed.
    auto text = [&a](const char* name) {
        auto* l = a->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<absent>");
    };
    EXPECT_EQ(text("lblTitle"), QStringLiteral("Kalimbre"));
    EXPECT_EQ(text("lblVersion"), kal::programVersionText());
    EXPECT_EQ(text("lblDescription"),
              QStringLiteral("tracez toutes les courbes dont les équations vous passent par la tête"));
    const QImage icon = a->findChild<QLabel*>(QStringLiteral("picIcon"))->pixmap().toImage();
    ASSERT_FALSE(icon.isNull());
    // The icon is drawn: its centre is not transparent.
    EXPECT_GT(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 0);
    EXPECT_EQ(a->findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->text(),
              QStringLiteral("&Infos système..."));
    QTest::mouseClick(a->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    // A deleteLater() is carried out by a DeferredDelete event, which processEvents() does not
    // deliver when no event loop runs; it is sent by hand here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
}

TEST(About, SystemInformationNamesTheFoldersAndTheList)
{
    kal::ProgramFacts f;
    f.AppPath = QStringLiteral("/tmp/essai");
    f.folders = {QStringLiteral("/tmp/essai/Espace_courbes/")};
    f.openList = QStringLiteral("/tmp/essai/Espace_courbes/Lisurf.lsu");
    // The facts are captured by copy, so the function does not depend on the local f.
    QPointer<kal::frmAbout> a = new kal::frmAbout([f] { return f; });
    a->show();
    QTest::mouseClick(a->findChild<QPushButton*>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
    QApplication::processEvents();
    auto* text = a->findChild<QPlainTextEdit*>(QStringLiteral("txtInfos"));
    ASSERT_NE(text, nullptr);
    const QString t = text->toPlainText();
    // Only the labels of the last three entries are looked for, as their values change with the
    // machine.
    for (const QString& expected :
         {QStringLiteral("AppPath : /tmp/essai"), QStringLiteral("Lisurf.lsu"),
          QStringLiteral("Qt : "), QStringLiteral("Noyau : "), QStringLiteral("Système : ")})
        EXPECT_TRUE(t.contains(expected)) << qPrintable(expected) << "\n" << qPrintable(t);
    delete a;
}

TEST(About, WithoutInformationTheMessageIsShownAndTheBoxStays)
{
    QStringList messages;
    // No function for the facts is given, and the third argument collects the messages so that the
    // test can read them.
    QPointer<kal::frmAbout> a = new kal::frmAbout(
        {}, nullptr, [&messages](QWidget*, const QString& m) { messages << m; });
    a->show();
    QTest::mouseClick(a->findChild<QPushButton*>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
    QApplication::processEvents();
    // Comparing the whole list also fails if the message comes twice.
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Les informations système ne sont pas disponibles actuellement")});
    EXPECT_FALSE(a.isNull());
    EXPECT_TRUE(a->isVisible());
    delete a;
}

} // namespace
