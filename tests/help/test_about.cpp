// The about box: texts, version of the build, "&Infos système...".

#include "help/about.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(About, VersionReadsMajorMinorRevision)
{
    EXPECT_EQ(kal::texteVersion(1, 1, 2), QStringLiteral("Version 1.1.2"));
    // The version of this build, as CMake's project(VERSION) gives it.
    QStringList parts = QStringLiteral(KAL_VERSION).split(QLatin1Char('.'));
    // A short version is padded with zeros, so "1.2" is compared as 1.2.0 and parts[2] always
    // exists.
    while (parts.size() < 3)
        parts << QStringLiteral("0");
    const QString attendu = parts.size() == 4
        ? kal::texteVersion(parts[0].toInt(), parts[1].toInt(), parts[3].toInt())
        : kal::texteVersion(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    EXPECT_EQ(kal::texteVersionProgramme(), attendu);
}

TEST(About, ShowsTitleVersionDescriptionAndIcon)
{
    // The QPointer turns null when the box is destroyed, which lets the end of the test see the
    // deletion without touching a dead object.
    QPointer<kal::frmAbout> a = new kal::frmAbout([] { return kal::FaitsProgramme{}; });
    a->show();
    QApplication::processEvents();
    EXPECT_EQ(a->windowTitle(), QStringLiteral("À propos de Kalimbre"));
    // A missing label gives "<absent>" instead of a null dereference, so the comparison fails with
    // a readable text.
    auto texte = [&a](const char* nom) {
        auto* l = a->findChild<QLabel*>(QString::fromLatin1(nom));
        return l ? l->text() : QStringLiteral("<absent>");
    };
    EXPECT_EQ(texte("lblTitle"), QStringLiteral("Kalimbre"));
    EXPECT_EQ(texte("lblVersion"), kal::texteVersionProgramme());
    EXPECT_EQ(texte("lblDescription"),
              QStringLiteral("tracez toutes les courbes dont les équations vous passent par la tête"));
    const QImage icone = a->findChild<QLabel*>(QStringLiteral("picIcon"))->pixmap().toImage();
    ASSERT_FALSE(icone.isNull());
    // The icon is drawn: its centre is not transparent.
    EXPECT_GT(qAlpha(icone.pixel(icone.width() / 2, icone.height() / 2)), 0);
    EXPECT_EQ(a->findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->text(),
              QStringLiteral("&Infos système..."));
    QTest::mouseClick(a->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    // processEvents() does not deliver deferred deletions, so they are sent explicitly here;
    // without this the box would still exist at the next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
}

TEST(About, SystemInformationNamesTheFoldersAndTheList)
{
    // Made-up facts, handed over by the function given to the box; the paths only have to come
    // back in the text, and the test creates none of them.
    kal::FaitsProgramme f;
    f.AppPath = QStringLiteral("/tmp/essai");
    f.dossiers = {QStringLiteral("/tmp/essai/Espace_courbes/")};
    f.liste = QStringLiteral("/tmp/essai/Espace_courbes/Lisurf.lsu");
    QPointer<kal::frmAbout> a = new kal::frmAbout([f] { return f; });
    a->show();
    QTest::mouseClick(a->findChild<QPushButton*>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
    QApplication::processEvents();
    auto* texte = a->findChild<QPlainTextEdit*>(QStringLiteral("txtInfos"));
    ASSERT_NE(texte, nullptr);
    const QString t = texte->toPlainText();
    // Only the paths and the start of the other lines are looked for, since the Qt, kernel and
    // system values change with the machine.
    for (const QString& attendu :
         {QStringLiteral("AppPath : /tmp/essai"), QStringLiteral("Lisurf.lsu"),
          QStringLiteral("Qt : "), QStringLiteral("Noyau : "), QStringLiteral("Système : ")})
        EXPECT_TRUE(t.contains(attendu)) << qPrintable(attendu) << "\n" << qPrintable(t);
    // OK is not clicked in this test, so the box is still alive and has to be deleted here.
    delete a;
}

TEST(About, WithoutInformationTheMessageIsShownAndTheBoxStays)
{
    QStringList messages;
    // The empty first argument means there is no source of facts. The last one receives the
    // message and records it, so the test can read the text without a dialog to dismiss.
    QPointer<kal::frmAbout> a = new kal::frmAbout(
        {}, nullptr, [&messages](QWidget*, const QString& m) { messages << m; });
    a->show();
    QTest::mouseClick(a->findChild<QPushButton*>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
    QApplication::processEvents();
    // Comparing whole lists also checks the count: one click must give exactly one message.
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Les informations système ne sont pas disponibles actuellement")});
    // The box must survive the failed request: neither deleted, which would make the pointer null,
    // nor hidden.
    EXPECT_FALSE(a.isNull());
    EXPECT_TRUE(a->isVisible());
    delete a;
}

} // namespace
