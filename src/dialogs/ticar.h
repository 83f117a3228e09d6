#pragma once
// ticar, "Choisissez votre fonction": the geometric objects (codes 5 to 9):
// a line through a point, a plane through a point, a plane (a line in the
// plane) by its equation, a segment, a point. The user chooses the kind,
// types its fields and stores it as a new record or over the selected one.

#include "dialogs/definitioneditor.h"

class QGroupBox;

namespace kal {

class ticar : public DefinitionEditor {
    Q_OBJECT
public:
    explicit ticar(DialogMainWindow& mainWindow);

    // Menu item mnuf(i): the kind of code i + 5 and its frame.
    void choose(int i) override;
    // "J'ENREGISTRE".
    void memoire() override;

protected:
    QList<CheckedField*> fieldsOf(const KindFacts& k) const override;

private:
    QGroupBox* frame1_[5] = {};
    QList<CheckedField*> checks_[5];
};

} // namespace kal
