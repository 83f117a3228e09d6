// Kalimbre: the start-up window, then the main drawing window.

#include "mainwindow/apppath.h"
#include "mainwindow/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalimbre"));
    kal::Demarrage dem(kal::defaultAppPath());
    dem.demarre();
    return app.exec();
}
