#pragma once
// The about box frmAbout: title, version, description, icon, "OK" and
// "&Infos système...", which shows the facts a bug report needs.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;

namespace kal {

// "Version " with major, minor and revision: "Version 1.1.2" for 1.1.0.2
// (the third number of a four-number version is left out).
QString versionText(int majorVersion, int minorVersion, int revision);
// The version of this build.
QString programVersionText();

// The program's icon, drawn from its SVG at the given size in pixels.
QPixmap programIcon(int side);

// What "&Infos système..." shows besides the system: the working folders
// and the open list. Empty fields are shown as "(aucun)".
struct ProgramFacts {
    QString AppPath;
    QStringList folders;  // the four working folders
    QString openList;     // the open definition list
};

// The lines of the system-information window: program and version, system
// and kernel, Qt, screens with size and resolution, AppPath, folders, list.
QStringList systemInfo(const ProgramFacts& facts);

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // facts: asked for when "&Infos système..." is pressed. message: shows a
    // message box (default: a real one).
    explicit frmAbout(std::function<ProgramFacts()> facts, QWidget* parent = nullptr,
                      std::function<void(QWidget*, const QString&)> message = {});

    // Runs "&Infos système...": the information window, or the message
    // "Les informations système ne sont pas disponibles actuellement".
    void StartSysInfo();

private:
    std::function<ProgramFacts()> facts_;
    std::function<void(QWidget*, const QString&)> message_;
};

} // namespace kal
