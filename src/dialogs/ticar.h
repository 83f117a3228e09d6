#pragma once
// ticar, "Choisissez votre fonction": the geometric objects (codes 5 to 9):
// a line through a point, a plane through a point, a plane (a line in the
// plane) by its equation, a segment, a point. The user chooses the kind,
// types its fields and stores it as a new record or over the selected one.

#include "dialogs/definitiondialogs_common.h"

class QGroupBox;
class QLineEdit;
class QListWidget;

namespace kal {

struct KindFacts;

class ticar : public FenetreDialogue {
    Q_OBJECT
public:
    explicit ticar(FenetrePrincipale& fenetre);

    // Menu item mnuf(i): the kind of code i + 5 and its frame.
    void choisit(int i);
    // The chosen kind's code, -1 before any.
    int code() const { return code_; }
    // "J'ENREGISTRE".
    void memoire();
    QString texteEnregistre() const;

private:
    void majApercu();

    int code_ = -1;
    QGroupBox* frame1_[5] = {};
    QList<QLineEdit*> champs_[5];
    QList<ChampVerifie*> verifs_[5];
    QListWidget* list2_ = nullptr;
    Apercu* apercu_ = nullptr;
};

} // namespace kal
