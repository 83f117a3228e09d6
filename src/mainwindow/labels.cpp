/*
 * Keeps the text labels that lie over the drawing, each one a QLabel child of the drawing area
 * paired with its FigureLabel data in elements_. Element 0 is a template that also serves as the
 * legend; the user's labels start at 1. Changes are made in the data and refresh carries them to
 * the widget. A new label stays hidden, its number in pending_, until its dialog ends. A label's
 * number is its position in elements_, so each deletion must also correct the object names, the
 * tooltips, pending_ and any drag.
 */
#include "mainwindow/labels.h"

#include "mainwindow/drawingarea.h"
#include "plot/axes.h"
#include "platform/paintersurface.h"
#include "plot/recordingsurface.h"
#include "services/history.h"
#include "services/prompts.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kal {

namespace {

// An answer converted to a number then to a 16-bit integer; an empty or
// unreadable answer counts as 0.
int toInt16(const std::optional<QString>& r)
{
    if (!r)
        return 0;
    bool ok = false;
    // A decimal comma is accepted: "2,6" is read as 2.6 and rounds to 3.
    const double v = QString(*r).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < -32768 || v > 32767)
        return 0;
    return int(std::lround(v));
}

} // namespace

Labels::Labels(WindowServices& w, DrawingArea& area) : w_(w), area_(area)
{
    // The template must exist from the start: createLabel copies its font and size, and setLegend
    // writes into it without checking.
    Element model;
    model.d.text = QStringLiteral("texte à afficher");
    model.d.font = QStringLiteral("Arial");
    model.d.size = 8;
    model.w = newWidget();
    model.w->setObjectName(QStringLiteral("Lb3_0"));
    elements_.push_back(model);
    refresh(elements_[0]);
    // Only setLegend shows this element.
    elements_[0].w->hide();
}

Labels::~Labels()
{
    // The dialog was built with a reference to this object, so it is deleted before the labels go.
    if (texto_)
        delete texto_;
    for (Element& e : elements_)
        delete e.w;
}

QLabel* Labels::newWidget()
{
    // As a child of the area, the label is placed in the drawing's own pixels. It stays hidden
    // until show is called, and the event filter brings its mouse events to eventFilter.
    auto* l = new QLabel(&area_);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setAutoFillBackground(false);
    l->installEventFilter(this);
    return l;
}

void Labels::refresh(Element& e)
{
    // Call this after a change to e.d that must be seen. Font and text are set before adjustSize,
    // which depends on both; setLegend then reads the resulting size. The position is stored in
    // twips and converted to pixels here.
    e.w->setFont(fontOf(e.d));
    QPalette p = e.w->palette();
    p.setColor(QPalette::WindowText, toQColor(e.d.colour));
    e.w->setPalette(p);
    e.w->setText(shownText(e.d));
    e.w->adjustSize();
    e.w->move(area_.toPixels(QPointF(e.d.left, e.d.top)).toPoint());
}

FigureLabel Labels::label(int k) const
{
    // Number 0 gives the template; a number outside the list gives a default label.
    if (k < 0 || k >= int(elements_.size()))
        return {};
    return elements_[size_t(k)].d;
}

Colour Labels::drawingBackground() const { return area_.background(); }

QLabel* Labels::widget(int k) const
{
    return k >= 0 && k < int(elements_.size()) ? elements_[size_t(k)].w : nullptr;
}

std::vector<FigureLabel> Labels::figureLabels() const
{
    std::vector<FigureLabel> v;
    // Starts at 1 to leave out the template, and skips the label still waiting for its dialog.
    // Label 1 is therefore entry 0 of the result when none is pending.
    for (size_t i = 1; i < elements_.size(); ++i)
        if (int(i) != pending_)
            v.push_back(elements_[i].d);
    return v;
}

bool Labels::createLabel(double x, double y)
{
    // 0 can mean "none" because the template in that place never waits for a dialog.
    if (pending_ != 0)
        return true; // one label at a time waits for its dialog
    Element e;
    // Font and size come from the template; the text, colour and position are replaced just below.
    e.d = elements_[0].d;
    e.d.text = QStringLiteral("texte à afficher");
    e.d.colour = w_.state().CouleurAxes;
    e.d.left = x;
    e.d.top = y;
    e.w = newWidget();
    elements_.push_back(e);
    const int k = int(elements_.size()) - 1;
    elements_.back().w->setObjectName(QStringLiteral("Lb3_%1").arg(k));
    refresh(elements_.back());
    elements_.back().w->hide(); // until "OK,Retour"
    pending_ = k;
    // The dialog is built once and reused, so its handler is connected only once and reads
    // pending_ at the time it ends.
    if (!texto_) {
        texto_ = new texto(*this, w_.dialogParent());
        connect(texto_, &QDialog::finished, this, [this](int r) {
            const int k = pending_;
            // Cleared before arralb3 runs, so that the deletion finds no pending label left to
            // adjust.
            pending_ = 0;
            // A label not confirmed by "OK,Retour" is removed, not left hidden.
            if (r != QDialog::Accepted && k > 0 && k < int(elements_.size()))
                arralb3(k);
        });
    }
    texto_->show();
    texto_->raise();
    // The keyboard goes to the dialog: Escape cancels it, typing fills it.
    texto_->activateWindow();
    texto_->raffich();
    return true;
}

void Labels::applyLabel(int k, const FigureLabel& choice)
{
    if (k < 1 || k >= int(elements_.size()))
        return;
    Element& e = elements_[size_t(k)];
    // The position in choice is ignored: the label stays where it is.
    const double x = e.d.left, y = e.d.top;
    e.d = choice;
    e.d.left = x;
    e.d.top = y;
    refresh(e);
    // Makes a label visible that was hidden while its dialog was open.
    e.w->show();
    updateTooltips();
}

void Labels::updateTooltips()
{
    const int n = int(elements_.size()) - 1;
    for (int i = 1; i <= n; ++i)
        elements_[size_t(i)].w->setToolTip(
            QStringLiteral("Label n° %1/%2__%3").arg(i).arg(n).arg(elements_[size_t(i)].d.text));
}

void Labels::arralb3(int i)
{
    const int last = int(elements_.size()) - 1;
    if (i < 1 || i > last)
        return; // the template is never deleted
    // The labels after i move down by one number and keep their place.
    QLabel* w = elements_[size_t(i)].w;
    w->hide();
    w->deleteLater(); // it may be the label whose event is being handled
    elements_.erase(elements_.begin() + i);
    for (int j = i; j < int(elements_.size()); ++j)
        elements_[size_t(j)].w->setObjectName(QStringLiteral("Lb3_%1").arg(j));
    // The drag refers to a label by number, which may now mean another one.
    drag_ = {};
    // If label 1 is deleted while 3 is pending, the pending one becomes 2. If the pending label
    // itself goes, the end of the dialog finds nothing to remove.
    if (pending_ == i)
        pending_ = 0;
    else if (pending_ > i)
        --pending_;
    updateTooltips();
}

void Labels::videlabel()
{
    drag_ = {};
    if (texto_ && pending_ != 0) {
        // Cleared before the dialog is hidden, so that its handler would find no label to delete.
        pending_ = 0;
        texto_->hide();
    }
    // Stops at one element: the template stays, along with the legend if it is shown.
    while (elements_.size() > 1) {
        elements_.back().w->hide();
        elements_.back().w->deleteLater();
        elements_.pop_back();
    }
}

void Labels::replace(const std::vector<FigureLabel>& labels)
{
    // Also drops a pending label, so the new ones are shown at once and none waits for the dialog.
    videlabel();
    for (const FigureLabel& l : labels) {
        Element e;
        e.d = l;
        e.w = newWidget();
        elements_.push_back(e);
        elements_.back().w->setObjectName(QStringLiteral("Lb3_%1").arg(elements_.size() - 1));
        refresh(elements_.back());
        elements_.back().w->show();
    }
    updateTooltips();
}

void Labels::setLegend(const QString& text)
{
    Element& m = elements_[0];
    m.d.font = QStringLiteral("Arial");
    m.d.size = 12;
    m.d.colour = 65280;
    m.d.text = text;
    m.d.left = 0;
    m.d.top = 0;
    // This first refresh only gives the widget its real size, which legendHeight needs to find a
    // free height; the second one puts it there.
    refresh(m);
    m.d.top = legendHeight(m.w->width() * area_.twipsPerPixelX(),
                           m.w->height() * area_.twipsPerPixelY());
    refresh(m);
    m.w->show();
}

void Labels::removeLegend()
{
    elements_[0].w->hide();
}

double Labels::legendHeight(double width, double height) const
{
    // The texts of the axes as the drawing shows them now (graduations,
    // bound values, named points), drawn again where nothing is shown.
    PlotState& s = w_.state();
    // The axes are not drawn again during a trace; the legend then goes to the very top.
    if (s.traceRunning)
        return 0;
    const Surface& screen = area_.surface();
    // Given the screen's window size and width, so that the recorded positions can be compared
    // with the legend's place on the drawing.
    RecordingSurface axes(screen.windowSize(), screen.surfaceWidth());
    repere(s, w_.host(), axes);
    const QFontMetricsF fm(area_.font());
    const double tx = area_.twipsPerPixelX(), ty = area_.twipsPerPixelY();
    const double margin = 2 * ty;
    std::vector<QRectF> texts;
    // Each text becomes a rectangle in twips, its top-left corner at the recorded point and its
    // size measured with the area's font.
    for (const RecordedOp& op : axes.ops())
        if (op.kind == RecordedOp::Text && !op.text.isEmpty())
            texts.emplace_back(op.x1, op.y1, fm.horizontalAdvance(op.text) * tx,
                                fm.height() * ty);
    // Sorted from top to bottom, a single pass is enough, since the legend only ever moves down.
    std::sort(texts.begin(), texts.end(),
              [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    // Lower the caption under each text it would cover, top to bottom.
    double top = 0;
    // With a margin of 30 and a legend 300 high, a text from 0 to 200 moves it to 230. It would
    // then reach 530, so a text from 400 to 600 moves it on to 630.
    for (const QRectF& t : texts)
        if (QRectF(0, top, width, height).intersects(t))
            top = t.bottom() + margin;
    return top;
}

void Labels::move(int i, QPoint pixels)
{
    if (i < 1 || i >= int(elements_.size()))
        return;
    const QPointF t = area_.toTwips(QPointF(pixels));
    // The history step is opened before the data changes and finished after it. Without a history
    // the label moves all the same.
    std::optional<History::ExplicitStep> stage;
    if (History* h = w_.history()) {
        History::StepScope reach;
        reach.labels = true;
        stage.emplace(h, reach);
    }
    Element& e = elements_[size_t(i)];
    e.d.left = std::round(t.x());
    e.d.top = std::round(t.y());
    // Places the widget again from the rounded twips, so that the screen agrees with the stored
    // position.
    refresh(e);
    if (stage)
        stage->finish(QStringLiteral("le déplacement du label"));
}

int Labels::indexOf(QObject* o) const
{
    // Searched by widget because numbers shift after a deletion. 0 is the template, -1 an object
    // that is not a label.
    for (size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].w == o)
            return int(i);
    return -1;
}

void Labels::rightClick(int i, Qt::KeyboardModifiers m)
{
    Element& e = elements_[size_t(i)];
    QWidget* parent = w_.dialogParent();
    Prompts& d = w_.prompts();
    // Keypad and other modifier bits are dropped so that the exact comparisons work.
    m &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if (m == Qt::NoModifier) {
        const int c = toInt16(d.inputText(parent, QStringLiteral("0)Blanc ou noir 1)Bleu 2)Rouge 3 Jaune 4) Vert"),
                                           QStringLiteral("Couleur du texte de ce label"), QString()));
        switch (c) {
        case 1: e.d.colour = 16711680; break;
        case 2: e.d.colour = 255; break;
        case 3: e.d.colour = 65535; break;
        case 4: e.d.colour = 65280; break;
        // Reached by 0, a cancel, an unreadable answer or a number without a colour: the
        // complement of the background is used.
        default: e.d.colour = complement(area_.background()); break;
        }
    } else if (m == Qt::ShiftModifier) {
        const int p = toInt16(d.inputText(parent, QStringLiteral("0)Arial 1)Courier 2)Times 3 Grec 4) Algerian"),
                                           QStringLiteral("Police du texte de ce label"), QString()));
        switch (p) {
        case 0: e.d.font = QStringLiteral("Arial"); break;
        case 1: e.d.font = QStringLiteral("Bookman Old Style"); break;
        case 2: e.d.font = QStringLiteral("Courier New"); break;
        case 3: e.d.font = QStringLiteral("Symbol"); break;
        default: e.d.font = QStringLiteral("Algerian"); break;
        }
    } else if (m == Qt::ControlModifier) {
        for (;;) {
            const auto r = d.inputText(parent, QStringLiteral("Tapez la nouvelle taille de police"),
                                       QStringLiteral("taille actuelle : %1").arg(e.d.size),
                                       QString());
            // Answers from 201 to 32767 are asked again, but 40000 is beyond toInt16's range,
            // counts as 0 and leaves the size alone.
            const int t = toInt16(r);
            // A size above 200 is asked again; 0, nothing or a cancel
            // leave the size as it is.
            if (t > 200)
                continue;
            if (t >= 1)
                e.d.size = t;
            break;
        }
    } else {
        // Alt and combinations of keys change nothing.
        return;
    }
    refresh(e);
}

bool Labels::eventFilter(QObject* watched, QEvent* event)
{
    const int i = indexOf(watched);
    if (i < 0)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton && i >= 1) {
            rightClick(i, me->modifiers());
            return true;
        }
        if (me->button() == Qt::LeftButton && drag_.i == i) {
            // The drag is copied and cleared before move runs. A click that never became a drag is
            // absorbed here without adding a history step.
            const Drag g = drag_;
            drag_ = {};
            if (g.moved)
                move(i, elements_[size_t(i)].w->pos());
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // Clears the drag begun by the first press, so the release that ends the double click
        // moves nothing.
        drag_ = {};
        if (i >= 1) {
            elements_[size_t(i)].d.text.clear();
            arralb3(i);
        }
        return true;
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The start is kept in screen coordinates because the label moves under the mouse, which
        // would shift positions relative to it. The template and the pending label cannot be
        // dragged.
        if (me->button() == Qt::LeftButton && i >= 1 && i != pending_)
            drag_ = {i, me->globalPosition().toPoint(), elements_[size_t(i)].w->pos(), false};
        return true; // a press on a label does not reach the drawing's gestures
    } else if (event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (drag_.i != i || !(me->buttons() & Qt::LeftButton))
            return QObject::eventFilter(watched, event); // the readouts follow the mouse
        const QPoint gap = me->globalPosition().toPoint() - drag_.start;
        // A click that hardly moves (the first half of a double click) is
        // not a drag.
        if (!drag_.moved && gap.manhattanLength() < QApplication::startDragDistance())
            return true;
        // Once set, it stays set: going back near the start still counts as a drag.
        drag_.moved = true;
        // The label's corner stays on the drawing.
        const QPoint p = drag_.position + gap;
        // Only the widget moves here; the stored position changes at the release. The inner max
        // keeps the limits in order for an area of zero size, as std::clamp requires.
        elements_[size_t(i)].w->move(std::clamp(p.x(), 0, std::max(0, area_.width() - 1)),
                                     std::clamp(p.y(), 0, std::max(0, area_.height() - 1)));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kal
