#pragma once
// The search of the help viewer: the words of every page of the help
// folder, and the pages that hold all the words asked for.

#include <QList>
#include <QString>

namespace kal {

struct HelpPage {
    QString path;  // absolute path of the page
    QString title; // its <title>, or its file name
    QString text;  // the text a reader sees, tags removed
};

struct SearchHit {
    QString path;
    QString title;
    QString excerpt; // the text around the first word found
};

class HelpSearch {
public:
    // Reads every page (*.htm, *.html) under folder, sub-folders included.
    explicit HelpSearch(const QString& folder);

    const QList<HelpPage>& pages() const { return pages_; }

    // The pages holding each of the words (blank-separated) as a whole word,
    // whatever the case and the accents, in the order of their titles.
    QList<SearchHit> find(const QString& words) const;

    // The words as searched (accents and case folded).
    static QStringList searchedWords(const QString& words);
    // A text with accents removed and case folded, character for character.
    static QString fold(const QString& text);

private:
    QList<HelpPage> pages_;
    QList<QString> folded_;
};

} // namespace kal
