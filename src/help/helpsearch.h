#pragma once
// The search of the help viewer: the words of every page of the help
// folder, and the pages that hold all the words asked for.

#include <QList>
#include <QString>

namespace kal {

struct PageAide {
    QString chemin; // absolute path of the page
    QString titre;  // its <title>, or its file name
    QString texte;  // the text a reader sees, tags removed
};

struct Trouvaille {
    QString chemin;
    QString titre;
    QString extrait; // the text around the first word found
};

class HelpSearch {
public:
    // Reads every page (*.htm, *.html) under dossier, sub-folders included.
    explicit HelpSearch(const QString& dossier);

    const QList<PageAide>& pages() const { return pages_; }

    // The pages holding every word of mots (blank-separated) as a whole word,
    // whatever the case and the accents, in the order of their titles.
    QList<Trouvaille> cherche(const QString& mots) const;

    // The words of mots as searched (accents and case folded).
    static QStringList motsCherches(const QString& mots);
    // A text with accents removed and case folded, character for character.
    static QString replie(const QString& texte);

private:
    QList<PageAide> pages_;
    QList<QString> replies_;
};

} // namespace kal
