#pragma once
// The list boxes of records: a model that reads each line from the open
// definition list only when a view shows it, so that a list of a million
// records opens at once and costs no more memory than a short one.

#include <QAbstractListModel>
#include <QListView>

#include <cstdint>
#include <functional>
#include <vector>

namespace kal {

class DefinitionList;
struct ListRecord;

class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    RecordListModel(DefinitionList& list, QObject* parent = nullptr);

    // The title line, then one line per record of the list (listLine),
    // count records in all. The title line can be selected unless told.
    void showAll(std::int32_t count, bool titleSelectable = true);
    // One line per record of numbers, without a title line; line(row, n,
    // record) writes the line of row for record n.
    using LineMaker = std::function<QString(int row, std::int32_t n, const ListRecord& r)>;
    void showRecords(std::vector<std::int32_t> numbers, LineMaker line);
    // Lines carry a tick (Qt::CheckStateRole), unticked after every show;
    // userCheckable lets a click on the box tick it.
    void setTicks(bool on, bool userCheckable);

    // A line as long as the longest the model shows (blank text): the
    // width of every line, the title's too.
    QString widestLine() const;
    // Whether the model shows the whole list under its title line.
    bool showsAll() const { return all_; }
    // The record number of row (0 for the title line, -1 for no line).
    std::int32_t recordAt(int row) const;
    bool ticked(int row) const;
    void setTicked(int first, int last, bool on);
    // The rows ticked, in order.
    std::vector<int> tickedRows() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    DefinitionList& list_;
    bool all_ = true;
    bool titleSelectable_ = true;
    std::int32_t count_ = 0;
    std::vector<std::int32_t> numbers_;
    LineMaker line_;
    bool ticks_ = false;
    bool userCheckable_ = false;
    std::vector<bool> ticked_;
};

// A list box over a RecordListModel of its own: every line the same height,
// so that only the lines in sight are ever read.
class RecordListView : public QListView {
    Q_OBJECT
public:
    RecordListView(DefinitionList& list, QWidget* parent = nullptr);
    RecordListModel* lines() const { return model_; }

    // The record number of the current line (-1 for none), and whether that
    // line is selected.
    std::int32_t currentRecord() const;
    bool currentSelected() const;
    // The selected rows, in order.
    std::vector<int> selectedRowsInOrder() const;
    // Makes row current and selects it alone (none for -1).
    void setCurrentRow(int row);

signals:
    // A line was double-clicked: its record number (0 for the title).
    void recordDoubleClicked(std::int32_t n);

private:
    RecordListModel* model_;
};

} // namespace kal
