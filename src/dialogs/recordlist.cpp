#include "dialogs/recordlist.h"

#include "definitions/definitionlist.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

#include <algorithm>

namespace kal {

RecordListModel::RecordListModel(DefinitionList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list)
{
}

void RecordListModel::showAll(std::int32_t count, bool titleSelectable)
{
    beginResetModel();
    all_ = true;
    titleSelectable_ = titleSelectable;
    count_ = std::max<std::int32_t>(0, count);
    numbers_.clear();
    numbers_.shrink_to_fit();
    line_ = {};
    ticked_.assign(ticks_ ? std::size_t(count_) + 1 : 0, false);
    endResetModel();
}

void RecordListModel::showRecords(std::vector<std::int32_t> numbers, LineMaker line)
{
    beginResetModel();
    all_ = false;
    numbers_ = std::move(numbers);
    count_ = std::int32_t(numbers_.size());
    line_ = std::move(line);
    ticked_.assign(ticks_ ? numbers_.size() : 0, false);
    endResetModel();
}

void RecordListModel::setTicks(bool on, bool userCheckable)
{
    beginResetModel();
    ticks_ = on;
    userCheckable_ = userCheckable;
    ticked_.assign(on ? std::size_t(rowCount()) : 0, false);
    endResetModel();
}

QString RecordListModel::widestLine() const
{
    const ListRecord blank;
    if (all_)
        return listLine(std::max(count_, 1), blank);
    if (numbers_.empty() || !line_)
        return {};
    return line_(count_ - 1, numbers_.back(), blank);
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return all_ ? count_ + 1 : count_;
}

std::int32_t RecordListModel::recordAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return all_ ? row : numbers_[std::size_t(row)];
}

bool RecordListModel::ticked(int row) const
{
    return row >= 0 && std::size_t(row) < ticked_.size() && ticked_[std::size_t(row)];
}

void RecordListModel::setTicked(int first, int last, bool on)
{
    first = std::max(first, all_ ? 1 : 0);
    last = std::min<int>(last, int(ticked_.size()) - 1);
    if (first > last)
        return;
    for (int r = first; r <= last; ++r)
        ticked_[std::size_t(r)] = on;
    emit dataChanged(index(first), index(last), {Qt::CheckStateRole});
}

std::vector<int> RecordListModel::tickedRows() const
{
    std::vector<int> rows;
    for (std::size_t r = 0; r < ticked_.size(); ++r)
        if (ticked_[r])
            rows.push_back(int(r));
    return rows;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row >= rowCount())
        return {};
    const bool title = all_ && row == 0;
    switch (role) {
    case Qt::DisplayRole: {
        if (title)
            return ListTitle;
        const std::int32_t n = recordAt(row);
        const auto r = list_.readRecord(n);
        if (!r)
            return QString(); // the file shrank under the window
        return all_ ? listLine(n, *r) : line_(row, n, *r);
    }
    case Qt::UserRole:
        return recordAt(row);
    case Qt::CheckStateRole:
        if (!ticks_ || title)
            return {};
        return ticked(row) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool RecordListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !ticks_ || !index.isValid()
        || (all_ && index.row() == 0))
        return false;
    setTicked(index.row(), index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (all_ && index.row() == 0) {
        if (!titleSelectable_)
            f &= ~Qt::ItemIsSelectable;
        return f;
    }
    if (ticks_ && userCheckable_)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// ---------------------------------------------------------------------------

namespace {

// Every line is measured as the widest one: the view asks the first line
// alone for its size, and the title line is shorter than the others.
class WideLines : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const auto* m = qobject_cast<const RecordListModel*>(index.model());
        if (!m)
            return s;
        QStyleOptionViewItem wide = option;
        initStyleOption(&wide, index);
        wide.text = m->widestLine();
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        return s.expandedTo(style->sizeFromContents(QStyle::CT_ItemViewItem, &wide, QSize(), w));
    }
};

} // namespace

RecordListView::RecordListView(DefinitionList& list, QWidget* parent)
    : QListView(parent), model_(new RecordListModel(list, this))
{
    setModel(model_);
    setItemDelegate(new WideLines(this));
    // Every line has the height of the first: the view never asks the
    // others for their size, and reads only the lines it paints.
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { emit recordDoubleClicked(model_->recordAt(i.row())); });
}

std::int32_t RecordListView::currentRecord() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? model_->recordAt(i.row()) : -1;
}

bool RecordListView::currentSelected() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() && selectionModel()->isSelected(i);
}

std::vector<int> RecordListView::selectedRowsInOrder() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& r : selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void RecordListView::setCurrentRow(int row)
{
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

} // namespace kal
