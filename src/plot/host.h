#pragma once
// The services of the main window that the plot engine calls back. The
// window implements them; the command-line tool, the previews, the worker
// threads and the tests have quiet hosts without a window (SilentHost).

#include <QString>

#include <chrono>
#include <cstdint>

namespace kal {

class Host {
public:
    virtual ~Host() = default;

    virtual void setBusy(bool busy) = 0;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString& text) = 0;
    // The 100 ms ticker that times a trace (counts into PlotState::TopsTrace).
    virtual void setTicker(bool enabled) = 0;
    // Waits ms milliseconds, the interface staying responsive.
    virtual void waitWithEvents(int ms) = 0;
    virtual void message(const QString& text) = 0;
    virtual void beep() = 0;
    // Traced-curve menu: create entry n with its caption and show it.
    virtual void tracedMenuEntry(int n, const QString& caption) = 0;
    // Traced-curve list (shown by the re-trace dialog).
    virtual void tracedListClear() = 0;
    virtual void tracedListAppend(const QString& entry) = 0;
    virtual void refreshRangesReadout() = 0;
    // Frame fall-backs: reload the lasting parameters; the basic [-10, 10] frame.
    virtual void reloadLastingParameters() = 0;
    virtual void basicFrame() = 0;
    // Called about every progressInterval() during a long trace: repaint what
    // was drawn, process events; returns true when the user asked to cancel
    // (Escape).
    virtual bool progress() { return false; }
    // How often a long trace shows its progress (100 ms). Every such repaint
    // ends the polyline being gathered, so a picture compared pixel for pixel
    // with another one is drawn with a longer interval.
    virtual std::chrono::milliseconds progressInterval() const
    {
        return std::chrono::milliseconds(100);
    }
    // Whether progress() shows the drawing (a window repaints it); false for
    // a host without a display, which then gets the picture only at the end.
    virtual bool showsDrawing() const { return true; }
    // Called just before progress(): points computed by the running trace,
    // and the points it computes in all (0 when not known).
    virtual void traceProgress(std::int64_t done, std::int64_t expected)
    {
        (void)done;
        (void)expected;
    }
};

// A host without a window: nothing is shown, asked or waited for; no
// message is kept. A quiet host overrides only what it does more.
class SilentHost : public Host {
public:
    void setBusy(bool) override {}
    QString caption() const override { return {}; }
    void setCaption(const QString&) override {}
    void setTicker(bool) override {}
    void waitWithEvents(int) override {}
    void message(const QString&) override {}
    void beep() override {}
    void tracedMenuEntry(int, const QString&) override {}
    void tracedListClear() override {}
    void tracedListAppend(const QString&) override {}
    void refreshRangesReadout() override {}
    void reloadLastingParameters() override {}
    void basicFrame() override {}
};

} // namespace kal
