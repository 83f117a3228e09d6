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
    explicit PageView(const QString& dossier, QWidget* parent = nullptr);

    const QString& dossier() const { return dossier_; }
    // Whether url (resolved against the page shown) may be shown.
    bool permise(const QUrl& url) const;
    // The address of the search page for mots (all pages listed when empty).
    static QUrl adresseRecherche(const QString& mots);
    static bool estRecherche(const QUrl& url);

    bool occupe() const { return occupe_; }
    // Told the reason of every refused address.
    std::function<void(const QString&)> surRefus;

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

private:
    QString pageRecherche(const QUrl& url) const;
    QString dossier_;   // absolute, cleaned
    QString canonique_; // canonical when the folder exists
    bool occupe_ = false;
};

class frmBrowser : public QWidget {
    Q_OBJECT
public:
    // dossier: the help folder; over: the window to stand over (its place and
    // size are taken). The viewer deletes itself when closed.
    explicit frmBrowser(const QString& dossier, QWidget* over = nullptr);

    PageView* page() const { return Wbro_; }
    // The start address: index.htm of the help folder.
    QUrl adresseDepart() const;
    // Opens an address typed by the user: a URL, an absolute path, or a path
    // relative to the help folder.
    void ouvre(const QString& adresse);
    // The address box text of url.
    static QString texteAdresse(const QUrl& url);

private:
    void bouton(const QString& cle);
    void pageAtteinte(const QUrl& url);
    void tic();
    QString nomPage() const;
    void etat(const QString& texte);

    QToolBar* tbToolBar_ = nullptr;
    QLabel* lblAddress_ = nullptr;
    QComboBox* cboAddress_ = nullptr;
    QLineEdit* recherche_ = nullptr;
    PageView* Wbro_ = nullptr;
    QStatusBar* Stbw_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QTimer* timTimer_ = nullptr;
    bool majAdresse_ = false;
};

} // namespace kal
