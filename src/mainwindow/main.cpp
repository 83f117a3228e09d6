// Kalimbre: the start-up window, then the main drawing window.

#include "mainwindow/apppath.h"
#include "mainwindow/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalimbre"));

    // The interface is French whatever the desktop's language: Qt's own
    // buttons and dialogs too ("Oui", "Non", "Annuler").
    QTranslator qtFrench;
    if (qtFrench.load(QStringLiteral("qtbase_fr"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtFrench);
    kal::Demarrage dem(kal::defaultAppPath());
    dem.demarre();
    return app.exec();
}
