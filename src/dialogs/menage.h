#pragma once
// menage, "Suppression des courbes indésirables": removes the ticked records
// from the list and compacts it (the remaining records renumbered from 1).

#include "dialogs/definitiondialogs_common.h"

#include <QSet>

class QLabel;

namespace kal {

// After a compaction: nouveau[i] is the new number of former record i (0 when
// it was removed), for i = 0 .. the former count. The curve memory keeps the
// rows of the surviving records, in order, with their new numbers (NbRangs
// follows), and the traced flags follow their records.
void renumerote(PlotState& s, const std::vector<std::int32_t>& nouveau, std::int32_t recordCount);

class menage : public FenetreDialogue {
    Q_OBJECT
public:
    explicit menage(FenetrePrincipale& fenetre);

    // Command1 "J'ELIMINE": the ticked records go, the list is compacted.
    void elimine();
    // Command3 "JE REDUIS LE FICHIER", and the end of elimine: the emptied
    // records (code 0 or less, blank text) and those of retires go; the
    // others are renumbered from 1 into "LIBI.lcs", which then replaces the
    // list. False (told to the user) when the list stays as it was.
    bool reduction(const QSet<std::int32_t>& retires = {});

protected:
    void listeChangee() override { remplit(); }

private:
    void remplit();
    // The record numbers of the ticked lines, in list order.
    QList<std::int32_t> cochees() const;
    // The hint of "J'ELIMINE" goes once a line is ticked.
    void majConsigne();

    RecordListView* list2_ = nullptr;
    QLabel* consigne_ = nullptr;
    bool synchro_ = false;
};

} // namespace kal
