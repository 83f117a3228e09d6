#pragma once
// menage, "Suppression des courbes indésirables": removes the ticked records
// from the list and compacts it (the remaining records renumbered from 1).

#include "dialogs/definitioneditor.h"

#include <QSet>

class QLabel;

namespace kal {

// After a compaction: newNumbers[i] is the new number of former record i (0 when
// it was removed), for i = 0 .. the former count. The curve memory keeps the
// rows of the surviving records, in order, with their new numbers (NbRangs
// follows), and the traced flags follow their records.
void renumber(PlotState& s, const std::vector<std::int32_t>& newNumbers, std::int32_t recordCount);

class menage : public DialogWindow {
    Q_OBJECT
public:
    explicit menage(DialogMainWindow& mainWindow);

    // Command1 "J'ELIMINE": the ticked records go, the list is compacted.
    void eliminate();
    // Command3 "JE REDUIS LE FICHIER", and the end of eliminate: the emptied
    // records (code 0 or less, blank text) and those of removed go; the
    // others are renumbered from 1 into "LIBI.lcs", which then replaces the
    // list. False (told to the user) when the list stays as it was.
    bool reduction(const QSet<std::int32_t>& removed = {});

protected:
    void listChanged() override { fill(); }

private:
    void fill();
    // The record numbers of the ticked lines, in list order.
    QList<std::int32_t> tickedRecords() const;
    // The hint of "J'ELIMINE" goes once a line is ticked.
    void updateInstruction();

    RecordListView* list2_ = nullptr;
    QLabel* instruction_ = nullptr;
    bool syncing_ = false;
};

} // namespace kal
