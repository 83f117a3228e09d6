#pragma once
// The page view of the help viewer: a QTextBrowser that shows only the local
// pages of one folder and the search page; any other address is refused.

#include <QTextBrowser>
#include <QUrl>

#include <functional>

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

} // namespace kal
