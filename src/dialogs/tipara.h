#pragma once
// tipara, "Choix des fonctions paramétrées": the user chooses one of the
// five kinds of functions (codes 0 to 4), types one to three formulas and
// stores them in the definition list, as a new record or over the selected
// one.

#include "dialogs/definitioneditor.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace kal {

class tipara : public DefinitionEditor {
    Q_OBJECT
public:
    // TypeDemande: the kind shown when the dialog opens (0 to 4).
    tipara(DialogMainWindow& mainWindow, int TypeDemande);

    // Menu item mnutip(index): the kind and its captions.
    void choose(int index) override;
    // "J'ENREGISTRE".
    void memoire() override;
    // Double-click on a line of the list: the formulas of that record.
    void recallFormulas(std::int32_t n);

protected:
    QList<CheckedField*> fieldsOf(const KindFacts&) const override { return checks_; }

private:
    QGroupBox* frame5_ = nullptr;
    QLabel* label1_[3] = {};
    QList<CheckedField*> checks_;
    QPushButton* command4_ = nullptr;
};

} // namespace kal
