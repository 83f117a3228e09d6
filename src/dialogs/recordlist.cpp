/*
 * Shows a long list of records, one line each, without holding their texts or a position for each
 * line. Record numbers are packed as runs of constant step; the model turns a row into a record
 * number and reads the record when its text is asked for. The view measures a single line and
 * derives positions, hits, scrolling and painting from that size by multiplication and division.
 * The measuring therefore has to come first: painting and hit testing run any delayed layout
 * before they compute. Switching what is listed, or switching the tick boxes, resets the model and
 * drops the ticks.
 */
#include "dialogs/recordlist.h"

#include "definitions/definitionlist.h"

#include <QAccessible>
#include <QApplication>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>

namespace kal {

RecordNumbers::RecordNumbers(const std::vector<std::int32_t>& ascending)
{
    for (const std::int32_t n : ascending)
        append(n);
    squeeze();
}

// For 3, 5, 7, 20 the first run starts at row 0 with 3, the 5 sets its step to 2 and the 7 fits.
// The 20 is off the step and opens a run at row 3. Numbers added after squeeze chose the plain
// form stay plain.
void RecordNumbers::append(std::int32_t n)
{
    if (isPlain_) {
        plain_.push_back(n);
    } else if (runs_.empty()) {
        runs_.push_back({0, n, 0});
    } else {
        Run& run = runs_.back();
        // A run's second number sets its step; a number off the step
        // starts the next run.
        if (count_ - run.row == 1)
            run.step = n - run.first;
        else if (n - last_ != run.step)
            runs_.push_back({count_, n, 0});
    }
    ++count_;
    last_ = n;
}

void RecordNumbers::squeeze()
{
    // Irregular numbers make many short runs, which can take more room than the numbers
    // themselves; the plain form is chosen only when it is strictly smaller.
    if (!isPlain_ && runs_.size() * sizeof(Run) > std::size_t(count_) * sizeof(std::int32_t)) {
        plain_.reserve(std::size_t(count_));
        // at() must still read the runs here, so runs_ is cleared and isPlain_ set only after the
        // loop.
        for (std::int32_t row = 0; row < count_; ++row)
            plain_.push_back(at(row));
        runs_.clear();
        isPlain_ = true;
    }
    runs_.shrink_to_fit();
    plain_.shrink_to_fit();
}

// row must lie in 0 .. count_ - 1; nothing is checked here. With 3, 5, 7, 20, row 2 falls in the
// run starting at row 0 and gives 3 + 2 * 2 = 7, while row 3 gives 20.
std::int32_t RecordNumbers::at(std::int32_t row) const
{
    if (isPlain_)
        return plain_[std::size_t(row)];
    // The last run starting at or before row.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), row,
                                        [](std::int32_t r, const Run& run) { return r < run.row; });
    // The first run starts at row 0, so for a valid row there is always a run before the one
    // found.
    const Run& run = *(after - 1);
    return run.first + (row - run.row) * run.step;
}

std::size_t RecordNumbers::bytes() const
{
    // Capacities rather than sizes: the room really reserved, which squeeze brings down.
    return runs_.capacity() * sizeof(Run) + plain_.capacity() * sizeof(std::int32_t);
}

// ---------------------------------------------------------------------------

RecordListModel::RecordListModel(DefinitionList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list)
{
}

// Row 0 is the title, so a row and its record number are equal in this mode. The ticks get one
// slot more than there are records to keep that equality; a negative count leaves the title alone.
void RecordListModel::showAll(std::int32_t count, bool titleSelectable)
{
    beginResetModel();
    all_ = true;
    titleSelectable_ = titleSelectable;
    count_ = std::max<std::int32_t>(0, count);
    numbers_ = {};
    line_ = {};
    head_ = {};
    ticked_.assign(ticks_ ? std::size_t(count_) + 1 : 0, false);
    endResetModel();
}

// No title here: row 0 is the first of the given numbers, and rows and record numbers differ in
// general.
void RecordListModel::showRecords(RecordNumbers numbers, LineMaker line, HeadMaker head)
{
    beginResetModel();
    all_ = false;
    numbers_ = std::move(numbers);
    // Read from numbers_, since the parameter has just been moved from.
    count_ = numbers_.size();
    line_ = std::move(line);
    head_ = std::move(head);
    ticked_.assign(ticks_ ? std::size_t(count_) : 0, false);
    endResetModel();
}

// Ticks already set are lost, even when the call repeats the current setting.
void RecordListModel::setTicks(bool on, bool userCheckable)
{
    beginResetModel();
    ticks_ = on;
    userCheckable_ = userCheckable;
    ticked_.assign(on ? std::size_t(rowCount()) : 0, false);
    endResetModel();
}

// Uses the last number, which has the most digits in an ascending list, with a blank record, so
// measuring needs no reading of the file.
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
    // A flat list: a line has no children, whatever the length of the list.
    if (parent.isValid())
        return 0;
    return all_ ? count_ + 1 : count_;
}

// Gives -1 for a row outside the list and 0 for the title line, so a caller that wants a real
// record has to test for a number above 0.
std::int32_t RecordListModel::recordAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return all_ ? row : numbers_.at(row);
}

bool RecordListModel::ticked(int row) const
{
    return row >= 0 && std::size_t(row) < ticked_.size() && ticked_[std::size_t(row)];
}

// On a full list of 5 records, asking for rows 0 to 99 ticks rows 1 to 5: the title is left out
// and the end is cut. With ticks off ticked_ is empty, so last becomes -1 and nothing is changed
// or signalled.
void RecordListModel::setTicked(int first, int last, bool on)
{
    first = std::max(first, all_ ? 1 : 0);
    last = std::min<int>(last, int(ticked_.size()) - 1);
    if (first > last)
        return;
    for (int r = first; r <= last; ++r)
        ticked_[std::size_t(r)] = on;
    // One signal for the whole range, so ticking a long list does not notify line by line.
    emit dataChanged(index(first), index(last), {Qt::CheckStateRole});
}

// These are rows; recordAt turns them into record numbers when the list shows a selection of
// records.
std::vector<int> RecordListModel::tickedRows() const
{
    std::vector<int> rows;
    for (std::size_t r = 0; r < ticked_.size(); ++r)
        if (ticked_[r])
            rows.push_back(int(r));
    return rows;
}

// The start of a line worked out from its number alone, without reading the record. An empty
// result makes match compare the full line.
QString RecordListModel::headAt(int row) const
{
    if (all_)
        return row == 0 ? QString() : listLineHead(recordAt(row));
    return head_ ? head_(row, recordAt(row)) : QString();
}

// Serves the search by typing in the list. Comparing the heads first spares a file read for nearly
// each line that cannot match; this requires a head to be the exact start of the line that data
// returns.
QModelIndexList RecordListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                       int hits, Qt::MatchFlags flags) const
{
    const Qt::MatchFlags plain = Qt::MatchStartsWith | Qt::MatchWrap;
    const bool byHeads = all_ || head_;
    // Only a "starts with" search on the displayed text, wrapping or not, takes the short way.
    // Other searches, including case-sensitive ones, go to the base class.
    if (role != Qt::DisplayRole || (flags & ~Qt::MatchFlags(Qt::MatchWrap)) != Qt::MatchStartsWith
        || !byHeads || start.parent().isValid() || start.column() != 0)
        return QAbstractListModel::match(start, role, value, hits, flags);
    const QString text = value.toString();
    const int rows = rowCount();
    QModelIndexList found;
    const int from = std::clamp(start.row(), 0, std::max(rows - 1, 0));
    const bool wrap = (flags & plain) == plain;
    // With 10 rows and a start at 7, the first pass tests 7 to 9 and the wrapping pass 0 to 6, so
    // no row is found twice. A negative hits asks for all matches.
    for (int pass = 0; pass < (wrap ? 2 : 1); ++pass) {
        const int first = pass == 0 ? from : 0;
        const int last = pass == 0 ? rows : from;
        for (int row = first; row < last && (hits < 0 || found.size() < hits); ++row) {
            const QString head = headAt(row);
            if (!head.isEmpty()) {
                // The typed text and the head must agree on their common start.
                const qsizetype common = std::min(head.size(), text.size());
                if (QStringView(head).left(common).compare(QStringView(text).left(common),
                                                           Qt::CaseInsensitive) != 0)
                    continue;
                // With the head "12", typing "1" matches without a read and typing "2" was dropped
                // above; typing "12a" agrees with the head but goes past it, so the full line
                // decides.
                if (text.size() <= head.size()) {
                    found.append(index(row));
                    continue;
                }
            }
            if (data(index(row), Qt::DisplayRole).toString().startsWith(text, Qt::CaseInsensitive))
                found.append(index(row));
        }
    }
    return found;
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
        // Read afresh at each request: the model keeps no text, so a changed record shows its new
        // text at the next paint.
        const auto r = list_.readRecord(n);
        if (!r)
            return QString(); // the file shrank under the window
        return all_ ? listLine(n, *r) : line_(row, n, *r);
    }
    case Qt::UserRole:
        return recordAt(row);
    case Qt::CheckStateRole:
        // An empty value means no tick box at all, whereas Unchecked would draw an empty one.
        if (!ticks_ || title)
            return {};
        return ticked(row) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// Does not look at userCheckable_: the flags keep the user from ticking, while code may still set
// a tick through here. Any value but Checked clears the tick.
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
    // The title stays enabled even when it cannot be selected, so it is painted in the normal
    // colours.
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

// Every line is measured as the widest one: the view asks one line alone
// for its size, and the lines are not all as long.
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
        // Fills in the font and the tick box of this line before the text is replaced, so the box
        // counts in the measured width.
        initStyleOption(&wide, index);
        wide.text = m->widestLine();
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        // The larger of the real line and the widest one, in each direction.
        return s.expandedTo(style->sizeFromContents(QStyle::CT_ItemViewItem, &wide, QSize(), w));
    }
};

} // namespace

RecordListView::RecordListView(DefinitionList& list, QWidget* parent)
    : QListView(parent), model_(new RecordListModel(list, this))
{
    setModel(model_);
    setItemDelegate(new WideLines(this));
    // Every line has the size of one (the widest line's width): the view
    // never asks the others for their size, and reads only the lines it
    // paints.
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A double click on the title of a full list reports record 0.
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { emit recordDoubleClicked(model_->recordAt(i.row())); });
}

int RecordListView::rows() const
{
    return model_->rowCount(rootIndex());
}

// Tells the unit of the vertical bar, lines or pixels; code that reads or sets its value has to
// ask this first.
bool RecordListView::scrollsPerLine() const
{
    return verticalScrollMode() == ScrollPerItem;
}

void RecordListView::doItemsLayout()
{
    // One line measured for all of them, the last (a record's line, with
    // its tick box when lines have one; the title line has none). QListView's
    // own layout would give every line a place of its own, megabytes for a
    // long list.
    line_ = QSize();
    if (const int n = rows(); n > 0) {
        const QModelIndex last = model_->index(n - 1, modelColumn(), rootIndex());
        if (QAbstractItemDelegate* d = itemDelegateForIndex(last)) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = viewport()->rect();
            line_ = d->sizeHint(option, last);
        }
    }
    // An unmeasured size is -1 x -1. The height is a divisor in rowAtY and linesPerPage, so it
    // must never be 0.
    line_.setHeight(std::max(line_.height(), 1));
    line_.setWidth(std::max(line_.width(), 0));
    // Calls the base of QListView on purpose, to pass over its own layout. This call updates the
    // scroll bars from line_, which is why the measuring comes before it.
    QAbstractItemView::doItemsLayout();
}

int RecordListView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int RecordListView::verticalOffset() const
{
    const qint64 v = verticalScrollBar()->value();
    return int(std::min<qint64>(scrollsPerLine() ? v * line_.height() : v, INT_MAX / 2));
}

// In viewport coordinates, both rows included. With lines of 18 pixels and an offset of 180, rows
// 12 to 13 run from 36 to 72.
QRect RecordListView::rowsRect(int first, int last) const
{
    const qint64 h = line_.height();
    // Each edge is held within a quarter of the int range, so that their difference still fits an
    // int on a very long list.
    const auto clamped = [](qint64 y) { return int(std::clamp<qint64>(y, -(INT_MAX / 4), INT_MAX / 4)); };
    const int top = clamped(first * h - verticalOffset());
    const int bottom = clamped((qint64(last) + 1) * h - verticalOffset());
    // As wide as the widest line, or as the view when that is wider.
    const int width = std::max(line_.width(), viewport()->width());
    return QRect(-horizontalOffset(), top, width, bottom - top);
}

// With lines of 18 pixels and an offset of 180, y = 40 gives 220 / 18, row 12. Without clamp a
// point off the lines gives -1; with it, the nearest row, which is 0 even for an empty list, so
// callers using clamp check for rows themselves.
int RecordListView::rowAtY(int y, bool clamp) const
{
    const int n = rows();
    const qint64 at = qint64(y) + verticalOffset();
    // Negative positions are set apart because integer division rounds towards zero and would take
    // a point just above the list for row 0.
    const qint64 row = at < 0 ? -1 : at / line_.height();
    if (clamp)
        return int(std::clamp<qint64>(row, 0, std::max(n - 1, 0)));
    return row >= n ? -1 : int(row);
}

// Lines wholly in sight: a height of 100 holds 5 lines of 18 pixels. At least 1, so that paging
// still moves in a very low window.
int RecordListView::linesPerPage() const
{
    return std::max(1, viewport()->height() / line_.height());
}

QRect RecordListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model_ || index.parent() != rootIndex()
        || index.column() != modelColumn())
        return {};
    // A layout may still be waiting after a change of the model, and line_ would then describe the
    // former list.
    const_cast<RecordListView*>(this)->executeDelayedItemsLayout();
    return rowsRect(index.row(), index.row());
}

QModelIndex RecordListView::indexAt(const QPoint& point) const
{
    const_cast<RecordListView*>(this)->executeDelayedItemsLayout();
    const int row = rowAtY(point.y(), false);
    const int x = point.x() + horizontalOffset();
    // The blank part to the right of a short text belongs to its line, as it is painted.
    if (row < 0 || x < 0 || x >= std::max(line_.width(), viewport()->width()))
        return {};
    return model_->index(row, modelColumn(), rootIndex());
}

void RecordListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const QRect r = visualRect(index);
    if (!r.isValid())
        return;
    const QRect area = viewport()->rect();
    // A line already wholly in sight causes no scrolling, just a repaint.
    if (hint == EnsureVisible && r.top() >= area.top() && r.bottom() <= area.bottom()) {
        viewport()->update(r);
        return;
    }
    // Only the lines move: the view keeps its sideways scroll.
    if (hint == EnsureVisible)
        hint = r.top() < area.top() ? PositionAtTop : PositionAtBottom;
    const int row = index.row();
    QScrollBar* bar = verticalScrollBar();
    if (scrollsPerLine()) {
        // With 5 lines a page, row 20 at the bottom sets the bar to 16 (rows 16 to 20), and at the
        // centre to 18 (rows 18 to 22). The bar itself holds the value within its range.
        const int page = linesPerPage();
        switch (hint) {
        case PositionAtBottom:
            bar->setValue(row - page + 1);
            break;
        case PositionAtCenter:
            bar->setValue(row - (page - 1) / 2);
            break;
        default:
            bar->setValue(row);
            break;
        }
        return;
    }
    // The same placing in pixels: row 20 of 18 pixels in a view of 100, at the bottom, gives 360 +
    // 18 - 100 = 278.
    const qint64 top = qint64(row) * line_.height();
    const qint64 h = line_.height(), vh = area.height();
    qint64 value = top;
    if (hint == PositionAtBottom)
        value = top + h - vh;
    else if (hint == PositionAtCenter)
        value = top - (vh - h) / 2;
    bar->setValue(int(std::clamp<qint64>(value, 0, INT_MAX)));
}

// Only names the line to go to; the base class makes it current and selects. With no current line
// any key leads to row 0.
QModelIndex RecordListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int n = rows();
    if (n <= 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model_->index(0, modelColumn(), rootIndex());
    int row = current.row();
    // A page is the lines wholly in sight less one: the line at the bottom
    // comes to the top.
    const int page = std::max(1, linesPerPage() - 1);
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row -= 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = n - 1;
        break;
    case MoveLeft:
    case MoveRight:
        // One column of lines: nothing beside the current one.
        break;
    }
    // The ends hold: moving past the first or last line stays there and does not wrap.
    return model_->index(std::clamp(row, 0, n - 1), modelColumn(), rootIndex());
}

void RecordListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    executeDelayedItemsLayout();
    // A drag upwards or to the left gives a rectangle with negative sizes.
    const QRect r = rect.normalized();
    const int n = rows();
    QItemSelection selection;
    if (r.width() <= 1 && r.height() <= 1) {
        // A click: the line under it, if it can be chosen.
        const QModelIndex i = indexAt(r.topLeft());
        if (i.isValid() && (model_->flags(i) & Qt::ItemIsEnabled))
            selection.select(i, i);
    } else if (n > 0) {
        // A drag or a Shift+click: every line the rectangle crosses.
        const qint64 top = qint64(r.top()) + verticalOffset();
        const qint64 bottom = qint64(r.bottom()) + verticalOffset();
        // A rectangle wholly above or below the lines selects nothing; the clamped rows below
        // would otherwise pick the first or last line.
        if (bottom >= 0 && top < qint64(n) * line_.height()) {
            const int first = rowAtY(r.top(), true), last = rowAtY(r.bottom(), true);
            // One range whatever its length, so selecting a long list stays cheap.
            selection.select(model_->index(first, modelColumn(), rootIndex()),
                             model_->index(last, modelColumn(), rootIndex()));
        }
    }
    // Also called with an empty selection: a command that clears then removes the former one, as a
    // click beside the lines should.
    selectionModel()->select(selection, command);
}

QRegion RecordListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    if (rows() <= 0)
        return region;
    // Only the lines in sight, whatever the length of the ranges.
    const int firstShown = rowAtY(0, true);
    const int lastShown = rowAtY(viewport()->height() - 1, true);
    for (const QItemSelectionRange& r : selection) {
        // A range counts only when it covers the column on display.
        if (!r.isValid() || r.parent() != rootIndex() || r.left() > modelColumn()
            || r.right() < modelColumn())
            continue;
        const int first = std::max(r.top(), firstShown), last = std::min(r.bottom(), lastShown);
        if (first <= last)
            region += rowsRect(first, last);
    }
    return region;
}

// Sets the bars from the number of lines and the measured line, so line_ must be up to date. 100
// lines with 5 a page give a range of 0 to 95 in lines; by pixels, with 18 a line and a view of
// 100, it is 0 to 1700.
void RecordListView::updateGeometries()
{
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    const int n = rows();
    if (geometry().isEmpty() || n <= 0) {
        across->setRange(0, 0);
        down->setRange(0, 0);
    } else {
        const QSize view = viewport()->size();
        const int h = line_.height();
        if (scrollsPerLine()) {
            const int page = linesPerPage();
            down->setSingleStep(1);
            down->setPageStep(page);
            down->setRange(0, std::max(0, n - page));
        } else {
            const qint64 beyond = qint64(n) * h - view.height();
            down->setSingleStep(h);
            down->setPageStep(view.height());
            down->setRange(0, int(std::clamp<qint64>(beyond, 0, INT_MAX / 2)));
        }
        across->setSingleStep(h);
        across->setPageStep(view.width());
        across->setRange(0, std::max(0, line_.width() - view.width()));
    }
    // Again passes over QListView, whose version would set the bars from its own layout.
    QAbstractItemView::updateGeometries();
}

void RecordListView::scrollContentsBy(int dx, int dy)
{
    // The vertical bar counts lines when it scrolls per line.
    const qint64 pixels = scrollsPerLine() ? qint64(dy) * line_.height() : dy;
    QAbstractItemView::scrollContentsBy(dx, int(std::clamp<qint64>(pixels, -(INT_MAX / 2), INT_MAX / 2)));
}

void RecordListView::paintEvent(QPaintEvent* e)
{
    executeDelayedItemsLayout();
    const int n = rows();
    if (n <= 0 || !itemDelegate())
        return;
    const qint64 top = qint64(e->rect().top()) + verticalOffset();
    // Below the last line there is nothing to paint, and the clamped rows would paint the last
    // line again.
    if (top >= qint64(n) * line_.height())
        return;
    const int first = rowAtY(e->rect().top(), true);
    const int last = rowAtY(e->rect().bottom(), true);

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel* selections = selectionModel();
    for (int row = first; row <= last; ++row) {
        const QModelIndex i = model_->index(row, modelColumn(), rootIndex());
        option.rect = rowsRect(row, row);
        // Starts again from the common state, so the selection or focus of one line does not pass
        // to the next.
        option.state = state;
        if (selections && selections->isSelected(i))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool lineEnabled = model_->flags(i) & Qt::ItemIsEnabled;
            option.state.setFlag(QStyle::State_Enabled, lineEnabled);
            option.palette.setCurrentColorGroup(lineEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && i == current) {
            option.state |= QStyle::State_HasFocus;
            // The local variable state hides the method of the view, hence the explicit this.
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, i == hover_);
        option.features.setFlag(QStyleOptionViewItem::Alternate,
                                alternatingRowColors() && (row & 1));
        itemDelegateForIndex(i)->paint(&painter, option, i);
    }
}

bool RecordListView::viewportEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Kept before the base class handles the event, so that a repaint it causes marks the
        // right line.
        hover_ = indexAt(static_cast<QHoverEvent*>(e)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hover_ = QModelIndex();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(e);
}

QSize RecordListView::viewportSizeHint() const
{
    const qint64 height = qint64(rows()) * line_.height();
    return {line_.width(), int(std::min<qint64>(height, INT_MAX / 2))};
}

// Screen readers are told the row of the line, the line's place among the
// list's children.
void RecordListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive() && current.isValid()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
#endif
    // QListView's version would send a focus event of its own, so the call goes to its base.
    QAbstractItemView::currentChanged(current, previous);
}

void RecordListView::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        // The first line of each change, without listing a range's lines.
        const auto tell = [this](const QItemSelection& s, QAccessible::Event what) {
            // Empty changes are skipped: selectionChanged can come with only one of its two parts
            // filled.
            if (s.isEmpty() || !s.first().isValid())
                return;
            QAccessibleEvent event(this, what);
            event.setChild(s.first().top());
            QAccessible::updateAccessibility(&event);
        };
        tell(selected, QAccessible::SelectionAdd);
        tell(deselected, QAccessible::SelectionRemove);
    }
#endif
    QAbstractItemView::selectionChanged(selected, deselected);
}

// -1 without a current line, 0 on the title of a full list.
std::int32_t RecordListView::currentRecord() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? model_->recordAt(i.row()) : -1;
}

// The current line may be unselected, for instance after a Ctrl+click that takes it out of the
// selection.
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
    // The ranges come in the order they were made and may overlap: 5 to 7 followed by 2 to 5 gives
    // 2, 3, 4, 5, 6, 7.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void RecordListView::setCurrentRow(int row)
{
    if (row < 0 || row >= model_->rowCount()) {
        // Clearing the current line leaves the selection as it is, so both are cleared.
        selectionModel()->clearCurrentIndex();
        clearSelection();
        return;
    }
    // The row becomes current and the sole one selected.
    selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

} // namespace kal
