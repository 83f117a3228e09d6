#pragma once
// The help viewer frmBrowser: a toolbar of six buttons, the address box with
// the list of the pages visited, the page view, the status bar and
// "&Retour". It shows only the local pages of the help folder: any other
// address (another folder, the network, a script) is refused with a message
// in the status bar; nothing is fetched and nothing is run.

#include "help/pageview.h"

#include <QUrl>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolBar;

namespace kal {

class frmBrowser : public QWidget {
    Q_OBJECT
public:
    // folder: the help folder; over: the window to stand over (its place and
    // size are taken). The viewer deletes itself when closed.
    explicit frmBrowser(const QString& folder, QWidget* over = nullptr);

    PageView* page() const { return Wbro_; }
    // The start address: index.htm of the help folder.
    QUrl startAddress() const;
    // Opens an address typed by the user: a URL, an absolute path, or a path
    // relative to the help folder.
    void openAddress(const QString& address);
    // The address box text of url.
    static QString addressText(const QUrl& url);

private:
    void pressButton(const QString& key);
    void pageReached(const QUrl& url);
    void tick();
    QString pageName() const;
    void showStatus(const QString& text);

    QToolBar* tbToolBar_ = nullptr;
    QLabel* lblAddress_ = nullptr;
    QComboBox* cboAddress_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    PageView* Wbro_ = nullptr;
    QStatusBar* Stbw_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QTimer* timTimer_ = nullptr;
    bool updatingAddress_ = false;
};

} // namespace kal
