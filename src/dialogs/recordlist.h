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

// Record numbers in ascending order, one per line of a list box, kept as
// runs of evenly spaced numbers: every record, or every tenth, costs a few
// bytes however long the list; numbers without a pattern are kept one by
// one, never in more room than that.
class RecordNumbers {
public:
    RecordNumbers() = default;
    explicit RecordNumbers(const std::vector<std::int32_t>& ascending);

    // n must be greater than the last number added.
    void append(std::int32_t n);
    // Called once every number is in: numbers that formed no runs go back
    // to a plain table when that is smaller.
    void squeeze();

    std::int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The number of line row, 0 <= row < size().
    std::int32_t at(std::int32_t row) const;
    std::int32_t back() const { return at(count_ - 1); }
    // Bytes held, for the measures.
    std::size_t bytes() const;

private:
    // Lines row.. hold first, first + step, ... up to the next run's row.
    struct Run {
        std::int32_t row;
        std::int32_t first;
        std::int32_t step;
    };
    std::vector<Run> runs_;
    std::vector<std::int32_t> plain_;
    bool isPlain_ = false;
    std::int32_t count_ = 0;
    std::int32_t last_ = 0;
};

class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    RecordListModel(DefinitionList& list, QObject* parent = nullptr);

    // The title line, then one line per record of the list (listLine),
    // count records in all. The title line can be selected unless told.
    void showAll(std::int32_t count, bool titleSelectable = true);
    // One line per record of numbers, without a title line; line(row, n,
    // record) writes the line of row for record n.
    // head(row, n), when given, is the start of every such line that does
    // not depend on the record (its numbers): a search by the start of the
    // lines reads only the records whose head it fits.
    using LineMaker = std::function<QString(int row, std::int32_t n, const ListRecord& r)>;
    using HeadMaker = std::function<QString(int row, std::int32_t n)>;
    void showRecords(RecordNumbers numbers, LineMaker line, HeadMaker head = {});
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
    // The search of the lines that start with a typed text (what a list box
    // does as letters are typed) compares the lines' heads first and reads
    // a record only when its head fits, so that a million lines are
    // searched without reading the file; other searches are Qt's.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith
                                                                | Qt::MatchWrap)) const override;

private:
    // The start of row's line that does not depend on its record; empty
    // when not known.
    QString headAt(int row) const;

    DefinitionList& list_;
    bool all_ = true;
    bool titleSelectable_ = true;
    std::int32_t count_ = 0;
    RecordNumbers numbers_;
    LineMaker line_;
    HeadMaker head_;
    bool ticks_ = false;
    bool userCheckable_ = false;
    std::vector<bool> ticked_;
};

// A list box over a RecordListModel of its own. Every line has the same
// height and the width of the widest, so that a line's place is computed
// from its row: the view keeps nothing per line, and reads and paints only
// the lines in sight. It is a QListView to its users (selection, keyboard,
// mouse, ticks, accessibility), with its own geometry in place of the
// stock per-line layout; every line is shown (no hidden rows).
class RecordListView : public QListView {
    Q_OBJECT
public:
    RecordListView(DefinitionList& list, QWidget* parent = nullptr);
    RecordListModel* lines() const { return model_; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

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

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    QSize viewportSizeHint() const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    int rows() const;
    bool scrollsPerLine() const;
    // The line under y, in viewport coordinates, clamped to the lines when
    // clamp (else -1 past them).
    int rowAtY(int y, bool clamp) const;
    // The lines wholly in sight at once (at least one).
    int linesPerPage() const;
    // The lines from first to last, in viewport coordinates.
    QRect rowsRect(int first, int last) const;

    RecordListModel* model_;
    // Every line's size, measured once per layout.
    QSize line_{0, 1};
    QPersistentModelIndex hover_;
};

} // namespace kal
