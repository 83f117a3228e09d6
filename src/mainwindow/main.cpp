// Kalimbre: the start-up window, then the main drawing window.

#include "definitions/safefile.h"
#include "services/apppath.h"
#include "mainwindow/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <new>

namespace {

// An allocation that fails while a command runs ends that command with a
// message; the program and its files stay as they were.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::bad_alloc&) {
            static bool reporting = false;
            if (!reporting) {
                reporting = true;
                try {
                    QMessageBox::warning(nullptr, QString(),
                                         QStringLiteral("Mémoire insuffisante : l'opération en "
                                                        "cours est abandonnée."));
                } catch (const std::bad_alloc&) {
                }
                reporting = false;
            }
            return false;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Ctrl+C, a kill or a closed session leave no half-written file.
    kal::removeTemporariesOnSignals();
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalimbre"));

    // The interface is French whatever the desktop's language: Qt's own
    // buttons and dialogs too ("Oui", "Non", "Annuler").
    QTranslator qtFrench;
    if (qtFrench.load(QStringLiteral("qtbase_fr"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtFrench);
    kal::Startup dem(kal::defaultAppPath());
    dem.start();
    return app.exec();
}
