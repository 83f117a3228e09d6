#pragma once
// tinu, "Nuages ": the inequality clouds g < f < h in x (code 14) or in
// (x, y) (code 15): three formulas stored as a new record or over the
// selected one.

#include "dialogs/definitioneditor.h"

class QGroupBox;
class QLabel;

namespace kal {

class tinu : public DefinitionEditor {
    Q_OBJECT
public:
    explicit tinu(DialogMainWindow& mainWindow);

    // Menu item mnuch(i): code i + 14 and its frame caption.
    void choose(int i) override;
    // "J'ENREGISTRE".
    void memoire() override;

protected:
    QList<CheckedField*> fieldsOf(const KindFacts&) const override { return checks_; }

private:
    QGroupBox* frame1_ = nullptr;
    // Over each field, its part of the frame caption.
    QLabel* captions_[3] = {};
    QList<CheckedField*> checks_;
};

} // namespace kal
