#pragma once
// lipo, "Points en mémoire": the point records of the list. It creates
// points, draws the selected ones at once on the main window, and joins two
// selected points by a segment, which it stores (once) and draws.

#include "dialogs/definitioneditor.h"

class QLineEdit;

namespace kal {

class lipo : public DialogWindow {
    Q_OBJECT
public:
    explicit lipo(DialogMainWindow& mainWindow);

    // Fills List1 with the point records, the first one selected.
    void charge();
    // Command5: stores the point of Text1 unless the list holds it already.
    void memoirepoint();
    // Command1: draws the selected points, each in a new row.
    void placePoints();
    // Command2: the segment between the two selected points.
    void joinTwo();
    // Stores the segment text (unless the list holds it) and draws it.
    void relie(const QString& text);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void listChanged() override { charge(); }
    QWidget* firstField() const override;

private:
    QList<int> selection() const;

    RecordListView* list1_ = nullptr;
    QLineEdit* text1_ = nullptr;
    CheckedField* check_ = nullptr;
    Preview* preview_ = nullptr;
};

} // namespace kal
