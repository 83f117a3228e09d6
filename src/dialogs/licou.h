#pragma once
// licou, "Courbes tracées et couleur associée": the records traced since the
// list was opened, each with a tick; "Je retrace les &seules cochées" clears
// the drawing and traces the ticked ones again. Made hidden when the main
// window starts, shown on demand, hidden (never deleted) when closed.

#include "dialogs/definitioneditor.h"

class QLabel;

namespace kal {

class licou : public DialogWindow {
    Q_OBJECT
public:
    explicit licou(DialogMainWindow& mainWindow);

    // Refills List1 from the records traced since the list was opened:
    // "001]0002>" + the record text; each entry carries its record number.
    void fill();
    // Refills at the next turn of the event loop (many changes, one refill).
    void fillSoon();
    // Command1.
    void retraceTicked();

private:
    RecordListView* list1_ = nullptr;
    QLabel* lineLabel_ = nullptr;
    QLabel* tangentLabel_ = nullptr;
    bool pending_ = false;
};

} // namespace kal
