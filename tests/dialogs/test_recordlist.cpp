// The list box of records on a real list file: the record numbers it keeps,
// and its lines placed by row, driven with the mouse and the keyboard.

#include "definitions/definitionlist.h"
#include "dialogs/recordlist.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

using kal::RecordListView;
using kal::RecordNumbers;

TEST(RecordNumbers, GivesBackEveryNumberAndKeepsRegularOnesInAFewBytes)
{
    std::mt19937 random(7);
    std::vector<std::int32_t> irregular;
    for (std::int32_t n = 1; n < 200000; n += 1 + std::int32_t(random() % 5))
        irregular.push_back(n);
    const auto range = [](std::int32_t first, std::int32_t count, std::int32_t step) {
        std::vector<std::int32_t> v;
        for (std::int32_t i = 0; i < count; ++i)
            v.push_back(first + i * step);
        return v;
    };
    std::vector<std::int32_t> pieces = range(3, 1000, 1);
    for (const std::int32_t n : range(5000, 1000, 10))
        pieces.push_back(n);
    pieces.push_back(20001);
    pieces.push_back(20007);
    for (const std::int32_t n : range(30000, 1000, 1))
        pieces.push_back(n);

    struct Case {
        const char* name;
        std::vector<std::int32_t> numbers;
        std::size_t mostBytes; // 0: no more than a plain table
    };
    const Case cases[] = {
        {"none", {}, 16},
        {"one", {42}, 16},
        {"two", {5, 900}, 16},
        {"every record", range(1, 1000000, 1), 16},
        {"every tenth", range(10, 100000, 10), 16},
        {"runs and strays", pieces, 128},
        {"irregular", irregular, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordNumbers kept(c.numbers);
        ASSERT_EQ(kept.size(), std::int32_t(c.numbers.size()));
        EXPECT_EQ(kept.empty(), c.numbers.empty());
        for (std::size_t row = 0; row < c.numbers.size(); ++row)
            ASSERT_EQ(kept.at(std::int32_t(row)), c.numbers[row]) << row;
        if (!c.numbers.empty()) {
            EXPECT_EQ(kept.back(), c.numbers.back());
        }
        const std::size_t most = c.mostBytes ? c.mostBytes : c.numbers.size() * sizeof(std::int32_t);
        EXPECT_LE(kept.bytes(), most);
    }
}

// A list of count records, "R<n>" each, open in a list box of 400 × 300.
class RecordListViewTest : public ::testing::Test {
protected:
    void make(std::int32_t count)
    {
        const QString path = dir.filePath(QStringLiteral("liste.lcs"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block;
        for (std::int32_t n = 1; n <= count; ++n) {
            kal::ListRecord r;
            r.code = 1;
            r.setText(QStringLiteral("R%1").arg(n));
            block += r.toBytes();
        }
        f.write(block);
        f.close();
        ASSERT_EQ(list.open(path), count);
        view = std::make_unique<RecordListView>(list);
        view->lines()->showAll(count);
        view->resize(400, 300);
        view->show();
        QApplication::processEvents();
    }
    QModelIndex line(int row) const { return view->model()->index(row, 0); }
    int current() const { return view->currentIndex().row(); }
    // The lines wholly in sight.
    std::pair<int, int> shown() const
    {
        const QRect area = view->viewport()->rect();
        const int first = view->indexAt(QPoint(1, 0)).row();
        int last = view->indexAt(QPoint(1, area.height() - 1)).row();
        if (last < 0)
            last = view->model()->rowCount() - 1;
        else if (view->visualRect(line(last)).bottom() > area.bottom())
            --last;
        return {first, last};
    }

    QTemporaryDir dir;
    kal::DefinitionList list;
    std::unique_ptr<RecordListView> view;
};

TEST_F(RecordListViewTest, EveryLineIsWhereItsRowSaysInEitherScrollMode)
{
    const std::int32_t count = 30000;
    make(count);
    for (const auto mode : {QAbstractItemView::ScrollPerItem, QAbstractItemView::ScrollPerPixel}) {
        SCOPED_TRACE(int(mode));
        view->setVerticalScrollMode(mode);
        QApplication::processEvents();
        const int h = view->visualRect(line(0)).height();
        ASSERT_GT(h, 0);
        for (const int row : {0, 1, 17, count / 2, count - 1, int(count)}) {
            SCOPED_TRACE(row);
            view->scrollTo(line(row));
            const QRect r = view->visualRect(line(row));
            EXPECT_GE(r.top(), 0);
            EXPECT_LE(r.bottom(), view->viewport()->rect().bottom());
            EXPECT_EQ(r.height(), h);
            EXPECT_EQ(view->indexAt(r.center()), line(row));
            EXPECT_EQ(view->indexAt(QPoint(2, r.top())), line(row));
            EXPECT_EQ(view->indexAt(QPoint(2, r.bottom())), line(row));
            // The neighbours touch it: no gaps, no overlaps.
            if (row > 0) {
                EXPECT_EQ(view->visualRect(line(row - 1)).bottom() + 1, r.top());
                EXPECT_EQ(view->model()->data(line(row)).toString(),
                          kal::listLine(row, *list.readRecord(row)));
            }
            if (row < count) {
                EXPECT_EQ(view->visualRect(line(row + 1)).top(), r.bottom() + 1);
            }
        }
        // The last line, at the bottom, ends the list: nothing below it.
        view->scrollToBottom();
        QApplication::processEvents();
        const QRect last = view->visualRect(line(count));
        EXPECT_LE(last.bottom(), view->viewport()->rect().bottom());
        EXPECT_GT(last.bottom() + h, view->viewport()->rect().bottom());
        EXPECT_FALSE(view->indexAt(QPoint(2, last.bottom() + 2)).isValid());
        // Lines are as wide as the view at least.
        EXPECT_GE(last.width(), view->viewport()->width());
        view->scrollToTop();
    }
}

TEST_F(RecordListViewTest, TheKeyboardMovesByLinePageAndEndsAndKeepsTheCurrentLineInSight)
{
    const std::int32_t count = 5000;
    make(count);
    view->setFocus();
    view->setCurrentRow(0);
    const auto [first, last] = shown();
    ASSERT_EQ(first, 0);
    const int inSight = last - first + 1;
    ASSERT_GT(inSight, 2);
    const auto press = [this](Qt::Key key) {
        QTest::keyClick(view.get(), key);
        QApplication::processEvents();
        const int row = current();
        // The new current line, alone selected, is brought into sight.
        const auto [a, b] = shown();
        EXPECT_LE(a, row);
        EXPECT_GE(b, row);
        EXPECT_EQ(view->selectedRowsInOrder(), std::vector<int>{row});
        return row;
    };

    struct Step {
        Qt::Key key;
        int row;
    };
    const Step steps[] = {
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2},       {Qt::Key_Up, 1},      {Qt::Key_End, count},
        {Qt::Key_Down, count}, {Qt::Key_PageDown, count}, {Qt::Key_Up, count - 1},
        {Qt::Key_Home, 0}, {Qt::Key_Up, 0},         {Qt::Key_PageUp, 0},  {Qt::Key_Left, 0},
        {Qt::Key_Right, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.key));
        EXPECT_EQ(press(s.key), s.row);
    }

    // A page is about the lines in sight, down as up.
    const int down1 = press(Qt::Key_PageDown);
    EXPECT_GE(down1, inSight - 1);
    EXPECT_LE(down1, inSight + 1);
    const int down2 = press(Qt::Key_PageDown);
    EXPECT_EQ(down2 - down1, down1);
    EXPECT_EQ(press(Qt::Key_PageUp), down1);
    EXPECT_EQ(press(Qt::Key_PageUp), 0);
}

TEST_F(RecordListViewTest, ClicksAndDragsChooseTheLinesUnderThem)
{
    make(3000);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->scrollTo(line(1000), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const auto at = [this](int row) { return view->visualRect(line(row)).center(); };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(1002));
    EXPECT_EQ(view->selectedRowsInOrder(), (std::vector<int>{1002}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(1005));
    EXPECT_EQ(view->selectedRowsInOrder(), (std::vector<int>{1002, 1003, 1004, 1005}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(1001));
    EXPECT_EQ(view->selectedRowsInOrder(), (std::vector<int>{1001, 1002, 1003, 1004, 1005}));
    EXPECT_EQ(view->currentRecord(), 1001);

    // A drag from one line to another.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at(1003));
    QMouseEvent move(QEvent::MouseMove, at(1006), view->viewport()->mapToGlobal(at(1006)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at(1006));
    EXPECT_EQ(view->selectedRowsInOrder(), (std::vector<int>{1003, 1004, 1005, 1006}));

    // A double-click names its record.
    std::int32_t named = -1;
    QObject::connect(view.get(), &RecordListView::recordDoubleClicked,
                     [&named](std::int32_t n) { named = n; });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(1004));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at(1004));
    EXPECT_EQ(named, 1004);

    // Below the last line, a click chooses nothing.
    view->scrollToBottom();
    view->resize(400, 300);
    view->lines()->showAll(3);
    QApplication::processEvents();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 3));
    EXPECT_TRUE(view->selectedRowsInOrder().empty());
}

TEST_F(RecordListViewTest, AClickOnATickBoxTicksItsLine)
{
    make(2000);
    view->lines()->setTicks(true, true);
    view->lines()->showAll(2000);
    view->scrollTo(line(1500), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();
    // A ticked line is wide enough for its box and its whole text, the
    // title line's width (no box) notwithstanding.
    QStyleOptionViewItem option;
    option.initFrom(view.get());
    option.rect = view->visualRect(line(1500));
    EXPECT_GE(option.rect.width(), view->itemDelegate()->sizeHint(option, line(1500)).width());
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view.get());
    ASSERT_TRUE(box.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(view->lines()->ticked(1500));
    EXPECT_EQ(view->lines()->tickedRows(), (std::vector<int>{1500}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(view->lines()->tickedRows().empty());
}

// Counts the lines painted.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        rows.push_back(i.row());
        QStyledItemDelegate::paint(p, o, i);
    }
    mutable std::vector<int> rows;
};

TEST_F(RecordListViewTest, OnlyTheLinesInSightArePaintedAndNamedToScreenReaders)
{
    const std::int32_t count = 40000;
    make(count);
    auto* counting = new CountingDelegate(view.get());
    view->setItemDelegate(counting);
    view->scrollTo(line(25000), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    counting->rows.clear();
    view->viewport()->repaint();
    const auto [first, last] = shown();
    ASSERT_EQ(first, 25000);
    ASSERT_FALSE(counting->rows.empty());
    EXPECT_GE(*std::min_element(counting->rows.begin(), counting->rows.end()), first);
    EXPECT_LE(*std::max_element(counting->rows.begin(), counting->rows.end()), last + 1);
    EXPECT_LE(counting->rows.size(), std::size_t(last - first + 2));

    // Screen readers see every line, each with its text and its place.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::List);
    EXPECT_EQ(a->childCount(), count + 1);
    QAccessibleInterface* c = a->child(25001);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text(QAccessible::Name), view->model()->data(line(25001)).toString());
    const QRect r = view->visualRect(line(25001));
    EXPECT_EQ(c->rect(), QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size()));
}

} // namespace

// Typing the start of a line goes to the next line that starts so, as in
// any list box; the records' numbers are compared without reading the
// file, so that a letter typed in a long list answers at once.
TEST_F(RecordListViewTest, TypingTheStartOfALineGoesToItWithoutReadingEveryRecord)
{
    make(3000);
    // A word is typed at once; a pause longer than this ends it.
    QApplication::setKeyboardInputInterval(200);
    view->setFocus();
    view->setCurrentRow(5);
    const auto type = [this](const char* text) {
        QTest::keyClicks(view.get(), QString::fromLatin1(text));
        QApplication::processEvents();
        const int row = current();
        QTest::qSleep(250);
        return row;
    };
    struct Case {
        const char* typed;
        int row;
    };
    const Case cases[] = {
        {"0042", 42},      // a record by its number
        {"0042]r42", 42},  // and the text after it, in any case
        {"1", 1000},       // the next line starting with 1
        {"1", 1001},       // the same key again: the line after
        {"0007]R8", 7},    // typed as far as a line fits: it stays there
        {"x", 7},          // no line starts so
        {"2999", 2999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(type(c.typed), c.row);
    }

    // With the file gone under the window, numbers are still found by
    // their heads, and a text no head fits finds nothing, at once.
    QFile::resize(dir.filePath(QStringLiteral("liste.lcs")), 0);
    view->setCurrentRow(5);
    EXPECT_EQ(type("0123"), 123);
    EXPECT_EQ(type("q"), 123);
}
