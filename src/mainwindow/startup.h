#pragma once
// The start-up window dem: finishes a pending installation (the marker
// "Kalimbre_finir.exe" in AppPath larger than 200 bytes is the program that
// does it), then opens the main window and closes itself.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace kal {

class TRACOU;

class Demarrage : public QWidget {
    Q_OBJECT
public:
    explicit Demarrage(const QString& appPath, QWidget* parent = nullptr);
    ~Demarrage() override;

    // The load: hidden, AppPath recorded, verifinstal.
    void demarre();
    // Finishing pending: start the marker program and wait for "Ok suite";
    // otherwise open the main window at once.
    void verifinstal();
    // Starts the 5 s wait that shows "Ok suite".
    void patientons();
    // "Ok suite": the marker becomes a short text file; the main window opens.
    void okSuite();

    const QString& AppPath() const { return appPath_; }
    // The main window, once opened (it deletes itself when closed).
    TRACOU* fenetre() const { return fenetre_; }
    // How the main window is opened (tests replace it).
    std::function<void()> ouvreFenetre;

    static QString texteMarqueurFini(); // "L'installation est terminée"

private:
    void ouvreTracou();

    QString appPath_;
    QLabel* texte_ = nullptr;
    QPushButton* command1_ = nullptr;
    QTimer* timer1_ = nullptr;
    TRACOU* fenetre_ = nullptr;
};

} // namespace kal
