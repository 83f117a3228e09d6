// The services of the main window that the plot engine (Host) and the
// rotations and mouse gestures (MotionHost) call.

#include "mainwindow/tracou.h"

#include "mainwindow/drawingarea.h"
#include "mainwindow/gestures.h"
#include "plot/axes.h"
#include "plot/frame.h"
#include "plot/tracedriver.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

namespace kal {

void TRACOU::setBusy(bool busy)
{
    if (busy) {
        if (busyDepth_++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0) {
        if (--busyDepth_ == 0)
            QApplication::restoreOverrideCursor();
    }
}

QString TRACOU::caption() const
{
    return windowTitle();
}

void TRACOU::setCaption(const QString& text)
{
    setWindowTitle(text);
}

// The ticker counts whole 100 ms steps of real time into TopsTrace: the
// timer keeps it going while events are processed, and every progress call
// and the stop bring it up to date, so that a trace that processes no event
// for a while is timed all the same.
void TRACOU::countTicks()
{
    if (!ticker_)
        return;
    const qint64 ticks = clock_.elapsed() / 100;
    if (ticks > ticksCounted_) {
        st_.TopsTrace += static_cast<std::int32_t>(ticks - ticksCounted_);
        ticksCounted_ = ticks;
    }
}

void TRACOU::setTicker(bool enabled)
{
    if (enabled == ticker_)
        return;
    if (enabled) {
        clock_.start();
        ticksCounted_ = 0;
        ticker_ = true;
        // A stop that came during a redraw cancels the rest of it.
        cancelled_ = redrawStopped_;
        timer4_->start();
    } else {
        countTicks();
        ticker_ = false;
        timer4_->stop();
        area_->update();
        deferTimer_->start();
    }
}

void TRACOU::waitWithEvents(int ms)
{
    if (ms <= 0 || cancelled_)
        return;
    QEventLoop loop;
    QEventLoop* previous = waitLoop_;
    waitLoop_ = &loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Timer5, the one-shot wait, shows the pause in progress.
    timer5_->setInterval(ms);
    timer5_->start();
    timer.start(ms);
    area_->present();
    loop.exec();
    timer5_->stop();
    waitLoop_ = previous;
    countTicks();
}

void TRACOU::message(const QString& text)
{
    if (gathered_) {
        if (!gathered_->contains(text))
            gathered_->append(text);
        return;
    }
    prompts_->message(this, text);
}

QStringList TRACOU::gatherMessages(const std::function<void()>& f)
{
    if (gathered_) {
        f();
        return {};
    }
    QStringList received;
    gathered_ = &received;
    struct EndGuard {
        QStringList*& r;
        ~EndGuard() { r = nullptr; }
    } end{gathered_};
    f();
    return received;
}

void TRACOU::retraceQuietly(const std::function<void()>& retrace)
{
    const bool outside = gathered_ == nullptr;
    const QStringList refusals = gatherMessages(retrace);
    if (outside)
        reportRefusals(refusals);
}

void TRACOU::reportRefusals(const QStringList& refusals)
{
    if (!refusalLabel_) {
        if (refusals.isEmpty())
            return;
        refusalLabel_ = new QLabel(this);
        refusalLabel_->setObjectName(QStringLiteral("RefusRetrace"));
        refusalLabel_->setTextFormat(Qt::PlainText);
        // However long the message, the window keeps its size.
        refusalLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        statusBar()->addWidget(refusalLabel_, 1);
    }
    if (refusals.isEmpty()) {
        refusalLabel_->clear();
        refusalLabel_->setToolTip(QString());
        refusalLabel_->hide();
        return;
    }
    QStringList lines;
    for (const QString& m : refusals)
        lines << QString(m).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString head = refusals.size() == 1
                             ? QStringLiteral("Non retracée : ")
                             : QStringLiteral("%1 courbes non retracées : ").arg(refusals.size());
    refusalLabel_->setText(head + lines.join(QStringLiteral(" ; ")));
    refusalLabel_->setToolTip(refusals.join(QLatin1Char('\n')));
    refusalLabel_->show();
}

void TRACOU::beep()
{
    QApplication::beep();
}

void TRACOU::tracedMenuEntry(int n, const QString& caption)
{
    if (n < 0 || n > 32767)
        return;
    while (mnutra_.size() <= n) {
        const int k = int(mnutra_.size());
        QAction* a = addMenuItem(mnutrace_, QStringLiteral("mnutra_") + QString::number(k), QString());
        a->setData(k);
        mnutra_.append(a);
    }
    QAction* a = mnutra_[n];
    a->setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    a->setVisible(true);
}

void TRACOU::tracedListClear()
{
    traced_.clear();
    for (const auto& f : features_)
        f->tracedListChanged();
}

void TRACOU::tracedListAppend(const QString& entry)
{
    traced_.append(entry);
    for (const auto& f : features_)
        f->tracedListChanged();
}

void TRACOU::refreshRangesReadout()
{
    affou();
}

void TRACOU::reloadLastingParameters()
{
    lecdebut(0);
}

void TRACOU::basicFrame()
{
    st_.Xmin = -10;
    st_.Xmax = 10;
    st_.Ymin = -10;
    st_.Ymax = 10;
    st_.Zmin = -10;
    st_.Zmax = 10;
    redraw({});
}

bool TRACOU::progress()
{
    countTicks();
    area_->present();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return cancelled_;
}

void TRACOU::redrawSpace()
{
    redraw({.clear = true, .view = true});
}

void TRACOU::redrawMoving()
{
    // A single step draws its final picture at once when that is quick; the
    // fast picture is for the steps of a motion that goes on (an animation,
    // a drag, or a step soon after another one).
    const bool next = rotations_->turning() || rotations_->rolling()
                       || gestures_->drag() != Gestures::Drag::None
                       || settleTimer_->isActive()
                       || (lastStep_.isValid() && lastStep_.elapsed() < settleTimer_->interval());
    lastStep_.start();
    if (!next && smoothCost_ < DirectStepCost) {
        redraw({.clear = true, .view = true});
        return;
    }
    redraw({.clear = true, .view = true, .moving = true});
    // A single step whose final picture takes a little longer: the fast
    // picture first, the final one as soon as it is on the screen, as on
    // the release of a drag — not a moment later.
    if (!next && smoothCost_ < DirectReleaseCost)
        QTimer::singleShot(0, this, [this] {
            if (!settleTimer_->isActive())
                return;
            settleTimer_->stop();
            settle();
        });
}

void TRACOU::redrawDrag(bool space)
{
    const PendingDrag previous = pendingDrag_;
    pendingDrag_ = space || previous == PendingDrag::Space ? PendingDrag::Space
                                                                 : PendingDrag::Plane;
    if (nextFrameTimer_->isActive())
        return;
    // One picture per display refresh: the moves that come before the next
    // one are drawn together.
    const qint64 since = lastFrame_.isValid() ? lastFrame_.elapsed() : 1 << 30;
    nextFrameTimer_->start(int(std::max<qint64>(0, rotations_->frameInterval() - since)));
}

void TRACOU::dragFrame()
{
    if (pendingDrag_ == PendingDrag::None)
        return;
    if (busy()) {
        nextFrameTimer_->start(rotations_->frameInterval());
        return;
    }
    if (pendingDrag_ == PendingDrag::Space)
        redraw({.clear = true, .view = true, .moving = true});
    else
        redrawCleared();
}

void TRACOU::motionEnded()
{
    // The picture a drag still waited for, and the final one.
    const bool due = pendingDrag_ != PendingDrag::None || settleTimer_->isActive();
    nextFrameTimer_->stop();
    if (pendingDrag_ == PendingDrag::Plane && settleTimer_->isActive() == false) {
        pendingDrag_ = PendingDrag::None;
        redrawCleared();
        return;
    }
    pendingDrag_ = PendingDrag::None;
    if (!due)
        return;
    settleTimer_->stop();
    // Drawn now when it is quick, else a moment later (the hand may take
    // the picture again at once).
    if (smoothCost_ < DirectReleaseCost)
        settle();
    else
        settleTimer_->start();
}

void TRACOU::settle()
{
    // A running animation draws its last picture antialiased itself; stopped
    // otherwise, it leaves the picture to this timer.
    if (busy() || rotations_->turning() || rotations_->rolling()) {
        settleTimer_->start();
        return;
    }
    redraw({.clear = true, .view = true});
}

void TRACOU::redrawCleared()
{
    redraw({.clear = true});
}

void TRACOU::updateOverlay()
{
    area_->update();
}

bool TRACOU::question(const QString& text, const QString& title)
{
    return prompts_->question(this, text, title);
}

std::optional<QString> TRACOU::inputText(const QString& prompt, const QString& title,
                                         const QString& fallback)
{
    return prompts_->inputText(this, prompt, title, fallback);
}

void TRACOU::popupMenu(PopupMenu which, QPoint globalPos)
{
    QMenu* m = which == PopupMenu::Zoom         ? mnuz_
               : which == PopupMenu::Parameters ? mnupar_
                                                     : mnutrace_;
    m->popup(globalPos);
}

void TRACOU::placeLabel(double x, double y)
{
    for (const auto& f : features_)
        if (f->createLabel(x, y))
            return;
}

void TRACOU::setPointer(PointerShape p)
{
    switch (p) {
    case PointerShape::Normal: area_->unsetCursor(); break;
    case PointerShape::Busy: area_->setCursor(Qt::WaitCursor); break;
    case PointerShape::Cross: area_->setCursor(Qt::CrossCursor); break;
    case PointerShape::Move: area_->setCursor(Qt::SizeAllCursor); break;
    }
}

void TRACOU::chooseRotation()
{
    if (QAbstractButton* b = option2_->button(6))
        b->setChecked(true);
    ChoixPas_ = 6;
}

void TRACOU::pressStep(int sens)
{
    addStep(sens);
}

} // namespace kal
