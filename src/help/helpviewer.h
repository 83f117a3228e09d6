#pragma once
// The help viewer frmBrowser: a toolbar of six buttons, the address box with
// the list of the pages visited, the page view, the status bar and
// "&Retour". It shows only the local pages of the help folder: any other
// address (another folder, the network, a script) is refused with a message
// in the status bar; nothing is fetched and nothing is run.

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolBar;

namespace kal {

// The page view: a QTextBrowser kept inside one folder. Its own search page
// has the address "recherche:" (with the query "mots=..." for a search).
class PageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit PageView(const QString& folder, QWidget* parent = nullptr);

    const QString& folder() const { return folder_; }
    // Whether url (resolved against the page shown) may be shown.
    bool allowed(const QUrl& url) const;
    // The address of the search page for words (all pages listed when empty).
    static QUrl searchAddress(const QString& words);
    static bool isSearch(const QUrl& url);

    bool busy() const { return busy_; }
    // Told the reason of every refused address.
    std::function<void(const QString&)> onRefused;

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

private:
    QString searchPage(const QUrl& url) const;
    QString folder_;    // absolute, cleaned
    QString canonical_; // canonical when the folder exists
    bool busy_ = false;
};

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
