#pragma once
// A main window on a temporary AppPath whose list holds the records a test
// gives, the dialogs' view of it, answers to the message boxes and
// questions, and the bytes of the list file.

#include "definitions/definitionlist.h"
#include "mainwindow/tracoufordialogs.h"
#include "services/apppath.h"
#include "mainwindow/drawingarea.h"
#include "mainwindow/tracou.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace kaltest {

struct TestRecord {
    int code;
    QString text;
};

// 302 bytes of one record.
inline QByteArray recordBytes(int code, const QString& text)
{
    kal::ListRecord r;
    r.code = std::int16_t(code);
    EXPECT_TRUE(r.setText(text)) << text.toStdString();
    return r.toBytes();
}

inline QByteArray recordBytes(const QList<TestRecord>& records)
{
    QByteArray b;
    for (const TestRecord& f : records)
        b += recordBytes(f.code, f.text);
    return b;
}

// The lines of a list box of records, read through its model.
inline QModelIndex line(QListView* l, int row)
{
    return l->model()->index(row, 0);
}
inline int lineCount(QListView* l)
{
    return l->model()->rowCount();
}
inline QString lineText(QListView* l, int row)
{
    return line(l, row).data().toString();
}
// The record number line row carries (0 for the title line).
inline int lineRecord(QListView* l, int row)
{
    return line(l, row).data(Qt::UserRole).toInt();
}
inline bool lineSelected(QListView* l, int row)
{
    return l->selectionModel()->isSelected(line(l, row));
}
inline bool noLineSelected(QListView* l)
{
    return l->selectionModel()->selectedIndexes().isEmpty();
}
inline Qt::CheckState lineTick(QListView* l, int row)
{
    return Qt::CheckState(line(l, row).data(Qt::CheckStateRole).toInt());
}
inline void setLineTick(QListView* l, int row, Qt::CheckState c)
{
    l->model()->setData(line(l, row), c, Qt::CheckStateRole);
}
inline int currentRow(QListView* l)
{
    return l->currentIndex().row();
}

struct Answers : kal::Prompts {
    QStringList messages;
    QStringList questions;
    bool yes = false;

    void message(QWidget*, const QString& text) override { messages << text; }
    bool question(QWidget*, const QString& text, const QString&) override
    {
        questions << text;
        return yes;
    }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&,
                                     const QString&) override
    {
        return std::nullopt;
    }
};

class DialogTest : public ::testing::Test {
protected:
    // How often a trace shows its progress in the window made by open().
    std::chrono::milliseconds progress{100};
    // The main window on a list holding records, in space or in the plane.
    void open(const QList<TestRecord>& records, bool plan = false)
    {
        const kal::AppPaths paths = kal::AppPaths::under(dir.path());
        kal::prepareFolders(paths);
        folder = plan ? paths.DossierPlanCourbes : paths.DossierEspaceCourbes;
        path = folder + (plan ? kal::DefaultPlaneList : kal::DefaultSpaceList);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(recordBytes(records));
        f.close();
        auto d = std::make_unique<Answers>();
        answers = d.get();
        w = std::make_unique<kal::TRACOU>(dir.path(), std::move(d));
        w->setProgressInterval(progress);
        w->setQuitAction([] {});
        w->load();
        if (plan)
            w->chooseList(false, 0);
        QApplication::processEvents();
        answers->messages.clear();
        window = std::make_unique<kal::TracouForDialogs>(*w);
    }
    void TearDown() override
    {
        // Deleting a window deletes its menus, which are windows too.
        QList<QPointer<QWidget>> windows;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != w.get() && top->testAttribute(Qt::WA_DeleteOnClose))
                windows << top;
        for (const QPointer<QWidget>& f : windows)
            delete f.data();
        if (w)
            w->close();
        w.reset();
    }

    QByteArray bytes() const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    template <class T> static T* child(QWidget* parent, const char* name)
    {
        T* c = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void type(QWidget* parent, const char* name, const QString& text)
    {
        QLineEdit* e = child<QLineEdit>(parent, name);
        e->clear();
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(e, c.toLatin1());
            else // a key of a French keyboard, or typed with a compose key
                QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    static void click(QWidget* parent, const char* name)
    {
        QTest::mouseClick(child<QPushButton>(parent, name), Qt::LeftButton);
        QApplication::processEvents();
    }
    static void menu(QWidget* parent, const char* name)
    {
        child<QAction>(parent, name)->trigger();
        QApplication::processEvents();
    }
    // Selects the list line of record n (0: the title line).
    static void select(QListView* l, int n)
    {
        if (l->selectionMode() == QAbstractItemView::SingleSelection) {
            l->selectionModel()->setCurrentIndex(line(l, n), QItemSelectionModel::ClearAndSelect);
            return;
        }
        l->selectionModel()->setCurrentIndex(line(l, n), QItemSelectionModel::NoUpdate);
        l->selectionModel()->select(line(l, n), QItemSelectionModel::Select);
    }
    static void doubleClick(QListView* l, int n)
    {
        select(l, n);
        const QRect r = l->visualRect(line(l, n));
        const QPoint p(r.left() + 5, r.center().y());
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
    }

    // The window of that name shown now, or null.
    static QWidget* topLevel(const char* name)
    {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String(name) && t->isVisible())
                return t;
        return nullptr;
    }
    void trigger(const char* name)
    {
        QAction* a = w->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
        QApplication::processEvents();
    }
    // Traces records of the list with the current settings, each in a new row.
    void trace(std::initializer_list<int> records)
    {
        for (int n : records)
            w->traceRecord(n);
        QApplication::processEvents();
    }

    // Pixels mostly red (the default colour of traces) in an image.
    static int redPixels(const QImage& im)
    {
        int n = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                const QColor c = im.pixelColor(x, y);
                n += c.red() > 120 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    }
    int windowRedPixels() const
    {
        const QImage& im = w->drawingArea()->image();
        return redPixels(im.copy(0, 0, w->drawingArea()->width(), w->drawingArea()->height()));
    }

    QTemporaryDir dir;
    QString folder, path;
    Answers* answers = nullptr;
    std::unique_ptr<kal::TRACOU> w;
    std::unique_ptr<kal::TracouForDialogs> window;
};

} // namespace kaltest
