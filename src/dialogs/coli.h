#pragma once
// coli, "Liste des Courbes disponibles": every record of the list; a
// double-click traces one, "J'ENVOIE UNE SELECTION MULTIPLE" traces the
// selected ones, each in a new row (Enter in the list too); then the
// window closes.

#include "dialogs/definitioneditor.h"


namespace kal {

class coli : public DialogWindow {
    Q_OBJECT
public:
    explicit coli(DialogMainWindow& mainWindow);

    // Double-click: the record of the line, then the window closes.
    void sendOne(std::int32_t n);
    // Command1: the selected records in list order, then the window closes.
    void sendSelection();

protected:
    // Enter in the list traces.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    RecordListView* list2_ = nullptr;
};

} // namespace kal
