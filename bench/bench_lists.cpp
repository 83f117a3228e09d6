// Opening each list window on a list of many records (a real file in a
// temporary folder): the time from the window's creation to its first
// painting, and the memory the process holds once it is shown; and moving
// through the curve list with the keyboard.

#include "definitions/definitionlist.h"
#include "dialogs/coli.h"
#include "dialogs/licou.h"
#include "dialogs/lipo.h"
#include "dialogs/menage.h"
#include "dialogs/tipara.h"
#include "mainwindow/tracoufordialogs.h"
#include "mainwindow/tracou.h"
#include "services/apppath.h"
#include "services/prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// Resident memory of the process, in MB.
double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Silent : kal::Prompts {
    void message(QWidget*, const QString&) override {}
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&,
                                     const QString&) override
    {
        return std::nullopt;
    }
};

// The main window on a list of count records: one in ten a point, the
// others functions, all of them flagged as traced (the traced-curves
// window shows them all).
struct Lists {
    explicit Lists(int count)
    {
        const kal::AppPaths paths = kal::AppPaths::under(dir.path());
        kal::prepareFolders(paths);
        const QString path = paths.DossierEspaceCourbes + kal::DefaultSpaceList;
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        kal::ListRecord point, function;
        point.code = 9;
        point.setText(QStringLiteral("Point:[A(1,2,3)]"));
        function.code = 1;
        function.setText(QStringLiteral("x*sin(y)"));
        const QByteArray p = point.toBytes(), g = function.toBytes();
        QByteArray block;
        for (int n = 1; n <= count; ++n) {
            block += n % 10 == 0 ? p : g;
            if (block.size() > (1 << 22) || n == count) {
                f.write(block);
                block.clear();
            }
        }
        f.close();
        w = std::make_unique<kal::TRACOU>(dir.path(), std::make_unique<Silent>());
        w->setQuitAction([] {});
        w->load();
        QApplication::processEvents();
        w->state().DejaTrace.assign(std::size_t(count) + 1, 1);
        w->state().DejaTrace[0] = 0;
        window = std::make_unique<kal::TracouForDialogs>(*w);
    }
    QTemporaryDir dir;
    std::unique_ptr<kal::TRACOU> w;
    std::unique_ptr<kal::TracouForDialogs> window;
};

std::map<int, std::unique_ptr<Lists>>& madeLists()
{
    static std::map<int, std::unique_ptr<Lists>> made;
    return made;
}

Lists& listsOf(int count)
{
    auto& made = madeLists();
    // The windows go while the application still exists.
    if (made.empty())
        qAddPostRoutine([] { madeLists().clear(); });
    auto& l = made[count];
    if (!l)
        l = std::make_unique<Lists>(count);
    return *l;
}

template <class Make> void openWindow(benchmark::State& state, Make make)
{
    Lists& lists = listsOf(int(state.range(0)));
    // What earlier windows freed goes back first: the figure is this
    // window's alone.
    QApplication::processEvents();
    malloc_trim(0);
    const double before = residentMB();
    double shown = before;
    for (auto _ : state) {
        kal::DialogWindow* d = make(*lists.window);
        d->open();
        QApplication::processEvents();
        d->repaint();
        state.PauseTiming();
        shown = std::max(shown, residentMB());
        d->hide();
        delete d;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = shown;
    state.counters["rss_added_MB"] = shown - before;
}

void BM_coli(benchmark::State& s)
{
    openWindow(s, [](kal::DialogMainWindow& f) { return new kal::coli(f); });
}
void BM_menage(benchmark::State& s)
{
    openWindow(s, [](kal::DialogMainWindow& f) { return new kal::menage(f); });
}
void BM_tipara(benchmark::State& s)
{
    openWindow(s, [](kal::DialogMainWindow& f) { return new kal::tipara(f, 0); });
}
void BM_lipo(benchmark::State& s)
{
    openWindow(s, [](kal::DialogMainWindow& f) { return new kal::lipo(f); });
}
void BM_licou(benchmark::State& s)
{
    openWindow(s, [](kal::DialogMainWindow& f) { return new kal::licou(f); });
}

// Moving through an open list with the keyboard: to the end, a page up,
// back to the top, each move painted; the memory once moved.
void BM_coliKeys(benchmark::State& state)
{
    Lists& lists = listsOf(int(state.range(0)));
    QApplication::processEvents();
    malloc_trim(0);
    const double before = residentMB();
    auto* d = new kal::coli(*lists.window);
    d->open();
    QApplication::processEvents();
    auto* list = d->findChild<QListView*>(QStringLiteral("List2"));
    list->setFocus();
    double moved = before;
    for (auto _ : state) {
        for (const Qt::Key key : {Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(list, &press);
            list->viewport()->repaint();
        }
        state.PauseTiming();
        moved = std::max(moved, residentMB());
        state.ResumeTiming();
    }
    d->hide();
    delete d;
    QApplication::processEvents();
    state.counters["rss_added_MB"] = moved - before;
}

// Typing a letter in the open curve list: the box looks for the next line
// starting with it (none does: every line starts with its number).
void BM_coliTyping(benchmark::State& state)
{
    Lists& lists = listsOf(int(state.range(0)));
    QApplication::processEvents();
    auto* d = new kal::coli(*lists.window);
    d->open();
    QApplication::processEvents();
    auto* list = d->findChild<QListView*>(QStringLiteral("List2"));
    list->setFocus();
    for (auto _ : state)
        list->keyboardSearch(QStringLiteral("x"));
    d->hide();
    delete d;
    QApplication::processEvents();
}

#define LIST_SIZES Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_coli)->LIST_SIZES;
BENCHMARK(BM_menage)->LIST_SIZES;
BENCHMARK(BM_tipara)->LIST_SIZES;
BENCHMARK(BM_lipo)->LIST_SIZES;
BENCHMARK(BM_licou)->LIST_SIZES;
BENCHMARK(BM_coliKeys)->LIST_SIZES;
BENCHMARK(BM_coliTyping)->LIST_SIZES;

} // namespace
