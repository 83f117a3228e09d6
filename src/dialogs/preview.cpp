/*
 * Draws one definition into an off-screen picture within a time budget and shows that picture in a
 * small widget. A request stores the kind and text and restarts a single-shot timer, so a burst of
 * typing ends in one drawing. That drawing works on a copy of the main window's plot state, passes
 * the same splitting, compiling and tracing steps in order, and stops at the first refusal with
 * the axes already drawn. Its outcome is kept in the widget, so a repaint copies the picture and
 * adds the messages without tracing again.
 */
#include "dialogs/preview.h"

#include "definitions/kinds.h"
#include "definitions/definitionlist.h"
#include "formula/formula.h"
#include "services/history.h"
#include "services/prompts.h"
#include "platform/paintersurface.h"
#include "plot/axes.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/objects.h"
#include "plot/openlist.h"
#include "plot/plotters.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace kal {

namespace {

// The services of a preview: nothing is shown, and the trace is told to stop
// once its time is up.
class PreviewHost : public SilentHost {
public:
    explicit PreviewHost(int budgetMs) : budget_(budgetMs) { clock_.start(); }
    bool progress() override
    {
        // The budget counts from the construction of the host, so drawing the axes and compiling
        // use part of it. The trace can stop only where it calls this, hence a limit that is
        // approximate.
        if (clock_.elapsed() >= budget_)
            timedOut = true;
        return timedOut;
    }
    bool timedOut = false;

private:
    int budget_;
    QElapsedTimer clock_;
};

} // namespace

IssueTrace drawPreview(PlotState s, std::int16_t code, const QString& text, Surface& target,
                       int budgetMs, QString* reason, bool* timedOut)
{
    PreviewHost host(budgetMs);
    if (timedOut)
        *timedOut = false;
    // Nothing of the caller's trace memory is needed, nor any pause.
    s.MemCourbes.assign(2, MemRow{});
    s.NbRangs = 0;
    s.DejaTrace.assign(1, 0);
    s.traceRunning = false;
    s.Pause = 0;
    s.Support = &target;

    target.setBackgroundColour(s.CouleurFond);
    target.clear();
    // The axes come before any look at the text, so an empty or refused definition still leaves
    // them on the picture.
    reperevue(s);
    repere(s, host, target);

    // The common way out for a refusal: it flushes what is already drawn. reason is written here
    // alone, so after a trace it still holds what the caller had in it.
    const auto refuse = [&](const QString& m) {
        if (reason)
            *reason = m;
        target.flush();
        return IssueTrace::Refused;
    };
    const QString trimmed = text.trimmed();
    const KindFacts* kind = kindFacts(code);
    // Nothing typed, or an unknown kind, is refused with an empty message: the widget then shows
    // the bare axes without a text over them.
    if (trimmed.isEmpty() || !kind)
        return refuse(QString());
    QString f1, f2, f3;
    const bool split = splitFields(code, text, s.ModeEspace, f1, f2, f3);
    if (const QString m = splitRefusal(*kind, trimmed, split, s.ModeEspace, f1, f2, f3);
        !m.isEmpty())
        return refuse(m);

    s.CodeCourbe = code;
    s.Formule1 = f1;
    s.Formule2 = f2;
    s.Formule3 = f3;
    takeTraceColours(s);

    TraceContext ctx(s, host, target);
    ctx.text = trimmed;
    if (const QString m = compileDefinition(*kind, text, s.ModeEspace, f1, f2, f3, ctx.f);
        !m.isEmpty())
        return refuse(m);
    s.traceRunning = true;
    aiguillage(ctx);
    s.traceRunning = false;
    target.flush();
    // Set before the refusal is looked at, so a trace that ran out of time and was also refused
    // reports both.
    if (timedOut)
        *timedOut = host.timedOut;
    if (!ctx.refusal.isEmpty())
        return refuse(ctx.refusal);
    return host.timedOut ? IssueTrace::Interrupted : IssueTrace::Trace;
}

Preview::Preview(DialogMainWindow& mainWindow, QWidget* parent)
    : QWidget(parent),
      mainWindow_(mainWindow),
      timer_(new QTimer(this)),
      image_(Width, Height, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("Apercu"));
    setFixedSize(Width, Height);
    image_.fill(Qt::black);
    timer_->setSingleShot(true);
    timer_->setInterval(Delay);
    connect(timer_, &QTimer::timeout, this, &Preview::redraw);
}

void Preview::request(std::int16_t code, const QString& text)
{
    code_ = code;
    text_ = text;
    timer_->start();
}

void Preview::redraw()
{
    // A direct call may come while the delay still runs; stopping the timer avoids drawing the
    // same request twice.
    timer_->stop();
    image_.setDotsPerMeterX(3780); // 96 dpi: 15 twips per pixel
    image_.setDotsPerMeterY(3780);
    {
        PainterSurface surface(&image_);
        // The drawing area of a window this size covers the whole picture.
        surface.setWindowSize({Width * 15.0 + 1400, Height * 15.0 + 800});
        const IssueTrace issue
            = drawPreview(mainWindow_.state(), code_, text_, surface, 100, &reason_, &timedOut_);
        // A trace cut short by the budget counts as traced and its reason is emptied; timedOut_
        // alone then marks the picture as partial.
        traced_ = issue == IssueTrace::Trace || issue == IssueTrace::Interrupted;
        if (traced_)
            reason_.clear();
        surface.finish();
    }
    setToolTip(reason_);
    ++drawCount_;
    update();
}

void Preview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, image_);
    if (!reason_.isEmpty()) {
        // Why nothing (or only a part) is drawn, in the trace's own words,
        // over the foot of the picture.
        QFont small = font();
        // A 10 point font gives 9, a 7.5 point one stays at 7. A font sized in pixels reports -1
        // point and also gets 7.
        small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.9));
        p.setFont(small);
        const QRect area = rect().adjusted(6, 6, -6, -6);
        const int flags = Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap;
        const QRect text = p.boundingRect(area, flags, reason_);
        p.fillRect(text.adjusted(-4, -3, 4, 3).intersected(rect()), QColor(255, 255, 225, 235));
        p.setPen(QColor(150, 0, 0));
        p.drawText(area, flags, reason_);
    }
    if (timedOut_) {
        p.setPen(Qt::gray);
        p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("aperçu partiel"));
    }
}

} // namespace kal
