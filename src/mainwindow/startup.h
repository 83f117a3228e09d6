#pragma once
// The start-up window dem: waits while an installation is finished (the
// marker "Kalimbre_finir.exe" in AppPath is larger than 200 bytes), then
// opens the main window and closes itself. The marker is only read and
// rewritten as a text file: no program found in AppPath is ever started.

#include "services/prompts.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace kal {

class TRACOU;

class Startup : public QWidget {
    Q_OBJECT
public:
    // The prompts answer the message boxes (default: real ones).
    explicit Startup(const QString& appPath, std::unique_ptr<Prompts> prompts = nullptr,
                       QWidget* parent = nullptr);
    ~Startup() override;

    // The load: hidden, AppPath recorded, verifinstal.
    void start();
    // Finishing pending: show the window and wait for "Ok suite";
    // otherwise open the main window at once.
    void verifinstal();
    // Starts the 5 s wait that shows "Ok suite".
    void patientons();
    // "Ok suite": the marker becomes a short text file (a marker protected
    // against writing is not replaced, and that is told); the main window
    // opens.
    void continueAfterOk();

    const QString& AppPath() const { return appPath_; }
    // The main window, once opened (it deletes itself when closed).
    TRACOU* mainWindow() const { return window_; }
    // How the main window is opened (tests replace it).
    std::function<void()> openWindow;

    static QString finishedMarkerText(); // "L'installation est terminée"

private:
    void openTracou();

    QString appPath_;
    std::unique_ptr<Prompts> prompts_;
    QLabel* text_ = nullptr;
    QPushButton* command1_ = nullptr;
    QTimer* timer1_ = nullptr;
    TRACOU* window_ = nullptr;
};

} // namespace kal
