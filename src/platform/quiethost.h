#pragma once
// The main-window services for running without a window (command-line tool,
// tests): messages go to standard error, everything else is silent. Waits
// return at once, so that pauses at marked points do not slow a render.

#include "plot/host.h"

#include <QElapsedTimer>
#include <QStringList>

namespace kal {

struct PlotState;

class QuietHost : public SilentHost {
public:
    // With a plot state, the ticker counts 100 ms ticks into its TopsTrace.
    explicit QuietHost(PlotState* state = nullptr, bool echoMessages = true);

    QString caption() const override { return caption_; }
    void setCaption(const QString& text) override { caption_ = text; }
    void setTicker(bool enabled) override;
    void message(const QString& text) override;
    bool progress() override;
    // Nothing is shown during a trace: the picture is whole at its end, the
    // same whatever the time the trace took.
    bool showsDrawing() const override { return false; }

    // Every message shown so far, in order.
    const QStringList& messages() const { return messages_; }

private:
    void tick();

    PlotState* state_;
    bool echo_;
    QString caption_;
    QStringList messages_;
    QElapsedTimer timer_;
    bool ticking_ = false;
    qint64 ticksCounted_ = 0;
};

} // namespace kal
