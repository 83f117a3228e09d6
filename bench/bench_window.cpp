// The window's path from an input event to the picture painted: a main window
// on the offscreen platform, at 1600 x 1000, showing the torus of the example
// list in each rendering (state.range(0): 0 "Fil de fer", 1 "Faces cachées",
// 2 "Surface éclairée"), driven by the events a user makes. Each iteration
// times one action, from the event sent to the end of the first paint of the
// drawing area that shows a picture drawn after it. Counters: the median and the 95th percentile
// of those times, ms.

#include "mainwindow/drawingarea.h"
#include "mainwindow/motion.h"
#include "mainwindow/tracou.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace kal;

constexpr int Width = 1600;
constexpr int Height = 1000;

// No dialog is shown: every question is answered "no", every input cancelled.
struct SilentPrompts : Prompts {
    void message(QWidget*, const QString&) override {}
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&,
                                     const QString&) override
    {
        return std::nullopt;
    }
};

// Counts the paints of the drawing area that show a picture drawn anew. A
// picture begins by clearing the curves' image: a mark left in its corner
// before the action is gone from the paints that show the new picture.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(DrawingArea* area) : area_(area) { area->installEventFilter(this); }
    static constexpr QRgb Mark = 0xff010203u;
    void mark() { const_cast<QImage&>(area_->image()).setPixel(0, 0, Mark); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && area_->image().pixel(0, 0) != Mark)
            ++paints;
        return false;
    }

private:
    DrawingArea* area_;
};

// A shown main window on a temporary folder, the torus drawn in a rendering.
class Window {
public:
    explicit Window(int rendering)
        : w(dir.path(), std::make_unique<SilentPrompts>())
    {
        w.setQuitAction([] {});
        w.load();
        w.resize(Width, Height);
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
        trigger(QStringLiteral("mnurendu_%1").arg(rendering));
        trigger(QStringLiteral("mnufa_4")); // the torus of the example list
        settle();
        counter = std::make_unique<PaintCounter>(w.drawingArea());
    }
    ~Window() { w.close(); }

    void trigger(const QString& name)
    {
        if (QAction* a = w.action(name))
            a->trigger();
        QApplication::processEvents();
    }
    // Lets every pending picture (the antialiased one after a motion) be drawn.
    void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 600)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Seconds from act() to the end of the next paint of the drawing area
    // that shows a new picture (at most 10 s).
    double untilPainted(const std::function<void()>& act)
    {
        const int before = counter->paints;
        counter->mark();
        QElapsedTimer t;
        t.start();
        act();
        while (counter->paints == before && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents);
        return double(t.nsecsElapsed()) * 1e-9;
    }
    QPoint centre() const { return w.drawingArea()->rect().center(); }
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(p), w.drawingArea()->mapToGlobal(QPointF(p)), b, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w.drawingArea(), &e);
    }

    QTemporaryDir dir;
    TRACOU w;
    std::unique_ptr<PaintCounter> counter;
};

// Times each iteration's action(i); the median and 95th percentile as counters.
void timeActions(benchmark::State& state, Window& win, const std::function<void(int)>& action)
{
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        const double s = win.untilPainted([&] { action(i++); });
        state.SetIterationTime(s);
        times.push_back(s);
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, std::size_t(q * double(times.size() - 1) + 0.5))];
    };
    state.counters["median_ms"] = at(0.5) * 1e3;
    state.counters["p95_ms"] = at(0.95) * 1e3;
}

// One step button ([Oz+] then [Oz-], in turn), as clicked.
void BM_WindowStep(benchmark::State& state)
{
    Window win(int(state.range(0)));
    auto* plus = win.w.findChild<QPushButton*>(QStringLiteral("Command5_0"));
    auto* minus = win.w.findChild<QPushButton*>(QStringLiteral("Command5_1"));
    if (!plus || !minus)
        return state.SkipWithError("no step buttons");
    timeActions(state, win,
                [&](int i) { QTest::mouseClick(i % 2 ? minus : plus, Qt::LeftButton); });
}

// One mouse move of an orbit drag (left button held), to and fro.
void BM_WindowDragMove(benchmark::State& state)
{
    Window win(int(state.range(0)));
    const QPoint c = win.centre();
    win.mouse(QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
    timeActions(state, win, [&](int i) {
        const int k = i % 8 < 4 ? i % 8 : 8 - i % 8; // 0 1 2 3 4 3 2 1
        win.mouse(QEvent::MouseMove, c + QPoint(6 * k + 3, -2 * k - 1), Qt::NoButton,
                  Qt::LeftButton);
    });
    win.mouse(QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
}

// One notch of the wheel over the centre, in and out in turn.
void BM_WindowWheelNotch(benchmark::State& state)
{
    Window win(int(state.range(0)));
    const QPointF c(win.centre());
    timeActions(state, win, [&](int i) {
        QWheelEvent e(c, win.w.drawingArea()->mapToGlobal(c), QPoint(), QPoint(0, i % 2 ? -120 : 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(win.w.drawingArea(), &e);
    });
}

// One frame of a full turn about Oz: the turn started step by step, its timer
// held, each iteration one tick (a picture of the moving surface).
void BM_WindowTurnFrame(benchmark::State& state)
{
    Window win(int(state.range(0)));
    win.trigger(QStringLiteral("mnurotd_3")); // "pas à pas"
    win.trigger(QStringLiteral("mnuroti_0"));
    Rotations* r = win.w.rotations();
    if (!r->turning())
        return state.SkipWithError("the turn did not start");
    r->timer2()->stop();
    timeActions(state, win, [&](int) { r->turnTick(); });
    r->stop();
}

// The window resized, a little larger and back in turn.
void BM_WindowResize(benchmark::State& state)
{
    Window win(int(state.range(0)));
    timeActions(state, win, [&](int i) {
        win.w.resize(i % 2 ? Width : Width + 40, i % 2 ? Height : Height + 24);
    });
}

BENCHMARK(BM_WindowStep)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowDragMove)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowWheelNotch)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowTurnFrame)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowResize)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
