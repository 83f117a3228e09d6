#pragma once
// tinu, "Nuages ": the inequality clouds g < f < h in x (code 14) or in
// (x, y) (code 15): three formulas stored as a new record or over the
// selected one.

#include "dialogs/definitiondialogs_common.h"

class QGroupBox;
class QLineEdit;
class QListWidget;

namespace kal {

class tinu : public FenetreDialogue {
    Q_OBJECT
public:
    explicit tinu(FenetrePrincipale& fenetre);

    // Menu item mnuch(i): code i + 14 and its frame caption.
    void choisit(int i);
    int code() const { return code_; }
    // "J'ENREGISTRE".
    void memoire();
    QString texteEnregistre() const;

private:
    void majApercu();

    int code_ = 14;
    QGroupBox* frame1_ = nullptr;
    QLineEdit* text1_[3] = {};
    ChampVerifie* verifs_[3] = {};
    QListWidget* list2_ = nullptr;
    Apercu* apercu_ = nullptr;
};

} // namespace kal
