/*
 * No timer fires here: elapsed time reaches the plot state only when progress() is called or the
 * ticker is switched off, and messages are stored, then echoed if asked.
 */
#include "platform/quiethost.h"

#include "plot/plotstate.h"

#include <cstdio>

namespace kal {

QuietHost::QuietHost(PlotState* state, bool echoMessages) : state_(state), echo_(echoMessages)
{
}

void QuietHost::tick()
{
    if (!ticking_)
        return;
    const qint64 ticks = timer_.elapsed() / 100;
    // Adds only the ticks not yet counted: at 750 ms, with 5 counted, it adds 2.
    if (state_ && ticks > ticksCounted_)
        state_->TopsTrace += std::int32_t(ticks - ticksCounted_);
    ticksCounted_ = ticks;
}

void QuietHost::setTicker(bool enabled)
{
    if (enabled == ticking_)
        return;
    if (enabled) {
        timer_.start();
        ticksCounted_ = 0;
        ticking_ = true;
    } else {
        tick();
        ticking_ = false;
    }
}

void QuietHost::message(const QString& text)
{
    messages_.append(text);
    if (echo_) {
        const QByteArray utf8 = text.toUtf8();
        std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

bool QuietHost::progress()
{
    tick();
    return false;
}

} // namespace kal
