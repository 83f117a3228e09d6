#pragma once
// licou, "Courbes tracées et couleur associée": the records traced since the
// list was opened, each with a tick; "Je retrace les &seules cochées" clears
// the drawing and traces the ticked ones again. Made hidden when the main
// window starts, shown on demand, hidden (never deleted) when closed.

#include "dialogs/definitiondialogs_common.h"

class QLabel;

namespace kal {

class licou : public FenetreDialogue {
    Q_OBJECT
public:
    explicit licou(FenetrePrincipale& fenetre);

    // Refills List1 from the records traced since the list was opened:
    // "001]0002>" + the record text; each entry carries its record number.
    void remplit();
    // Refills at the next turn of the event loop (many changes, one refill).
    void remplitBientot();
    // Command1.
    void retraceCochees();

private:
    RecordListView* list1_ = nullptr;
    QLabel* trait_ = nullptr;
    QLabel* tangente_ = nullptr;
    bool enAttente_ = false;
};

} // namespace kal
