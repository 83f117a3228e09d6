#pragma once
// tipara, "Choix des fonctions paramétrées": the user chooses one of the
// five kinds of functions (codes 0 to 4), types one to three formulas and
// stores them in the definition list, as a new record or over the selected
// one.

#include "dialogs/definitiondialogs_common.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kal {

class tipara : public FenetreDialogue {
    Q_OBJECT
public:
    // TypeDemande: the kind shown when the dialog opens (0 to 4).
    tipara(FenetrePrincipale& fenetre, int TypeDemande);

    // Menu item mnutip(index): the kind and its captions.
    void choisit(int index);
    int genre() const { return genre_; }
    // "J'ENREGISTRE".
    void memoire();
    // Double-click on a line of the list: the formulas of that record.
    void rappel(QListWidgetItem* item);
    // The text the fields would be stored as.
    QString texteEnregistre() const;

private:
    void majApercu();

    int genre_ = -1;
    QGroupBox* frame5_ = nullptr;
    QLabel* label1_[3] = {};
    QLineEdit* text2_[3] = {};
    ChampVerifie* verifs_[3] = {};
    QPushButton* command4_ = nullptr;
    QListWidget* list2_ = nullptr;
    Apercu* apercu_ = nullptr;
};

} // namespace kal
