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
        if (occupation_++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (occupation_ > 0) {
        if (--occupation_ == 0)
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
void TRACOU::compteTops()
{
    if (!ticker_)
        return;
    const qint64 tops = chrono_.elapsed() / 100;
    if (tops > topsComptes_) {
        st_.TopsTrace += static_cast<std::int32_t>(tops - topsComptes_);
        topsComptes_ = tops;
    }
}

void TRACOU::setTicker(bool enabled)
{
    if (enabled == ticker_)
        return;
    if (enabled) {
        chrono_.start();
        topsComptes_ = 0;
        ticker_ = true;
        // A stop that came during a redraw cancels the rest of it.
        annule_ = arretRedessin_;
        timer4_->start();
    } else {
        compteTops();
        ticker_ = false;
        timer4_->stop();
        area_->update();
        differe_->start();
    }
}

void TRACOU::waitWithEvents(int ms)
{
    if (ms <= 0 || annule_)
        return;
    QEventLoop boucle;
    QEventLoop* avant = attente_;
    attente_ = &boucle;
    QTimer minuterie;
    minuterie.setSingleShot(true);
    connect(&minuterie, &QTimer::timeout, &boucle, &QEventLoop::quit);
    // Timer5, the one-shot wait, shows the pause in progress.
    timer5_->setInterval(ms);
    timer5_->start();
    minuterie.start(ms);
    area_->montre();
    boucle.exec();
    timer5_->stop();
    attente_ = avant;
    compteTops();
}

void TRACOU::message(const QString& text)
{
    if (recueil_) {
        if (!recueil_->contains(text))
            recueil_->append(text);
        return;
    }
    dialogues_->message(this, text);
}

QStringList TRACOU::enSilence(const std::function<void()>& f)
{
    if (recueil_) {
        f();
        return {};
    }
    QStringList recus;
    recueil_ = &recus;
    struct Fin {
        QStringList*& r;
        ~Fin() { r = nullptr; }
    } fin{recueil_};
    f();
    return recus;
}

void TRACOU::retraceEnSilence(const std::function<void()>& retrace)
{
    const bool dehors = recueil_ == nullptr;
    const QStringList refus = enSilence(retrace);
    if (dehors)
        signaleRefus(refus);
}

void TRACOU::signaleRefus(const QStringList& refus)
{
    if (!refusRetrace_) {
        if (refus.isEmpty())
            return;
        refusRetrace_ = new QLabel(this);
        refusRetrace_->setObjectName(QStringLiteral("RefusRetrace"));
        refusRetrace_->setTextFormat(Qt::PlainText);
        // However long the message, the window keeps its size.
        refusRetrace_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        statusBar()->addWidget(refusRetrace_, 1);
    }
    if (refus.isEmpty()) {
        refusRetrace_->clear();
        refusRetrace_->setToolTip(QString());
        refusRetrace_->hide();
        return;
    }
    QStringList lignes;
    for (const QString& m : refus)
        lignes << QString(m).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString tete = refus.size() == 1
                             ? QStringLiteral("Non retracée : ")
                             : QStringLiteral("%1 courbes non retracées : ").arg(refus.size());
    refusRetrace_->setText(tete + lignes.join(QStringLiteral(" ; ")));
    refusRetrace_->setToolTip(refus.join(QLatin1Char('\n')));
    refusRetrace_->show();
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
        QAction* a = ajoute(mnutrace_, QStringLiteral("mnutra_") + QString::number(k), QString());
        a->setData(k);
        mnutra_.append(a);
    }
    QAction* a = mnutra_[n];
    a->setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    a->setVisible(true);
}

void TRACOU::tracedListClear()
{
    tracees_.clear();
    for (const auto& f : features_)
        f->tracedListChanged();
}

void TRACOU::tracedListAppend(const QString& entry)
{
    tracees_.append(entry);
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
    compteTops();
    area_->montre();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return annule_;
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
    const bool suite = rotations_->turning() || rotations_->rolling()
                       || gestures_->glisse() != Gestures::Drag::None
                       || apaisement_->isActive()
                       || (dernierPas_.isValid() && dernierPas_.elapsed() < apaisement_->interval());
    dernierPas_.start();
    if (!suite && coutLisse_ < CoutPasDirect) {
        redraw({.clear = true, .view = true});
        return;
    }
    redraw({.clear = true, .view = true, .enMouvement = true});
}

void TRACOU::redrawDrag(bool espace)
{
    const Glissement avant = glissementEnAttente_;
    glissementEnAttente_ = espace || avant == Glissement::Espace ? Glissement::Espace
                                                                 : Glissement::Plan;
    if (prochaineImage_->isActive())
        return;
    // One picture per display refresh: the moves that come before the next
    // one are drawn together.
    const qint64 depuis = derniereImage_.isValid() ? derniereImage_.elapsed() : 1 << 30;
    prochaineImage_->start(int(std::max<qint64>(0, rotations_->frameInterval() - depuis)));
}

void TRACOU::imageGlisse()
{
    if (glissementEnAttente_ == Glissement::Aucun)
        return;
    if (occupe()) {
        prochaineImage_->start(rotations_->frameInterval());
        return;
    }
    if (glissementEnAttente_ == Glissement::Espace)
        redraw({.clear = true, .view = true, .enMouvement = true});
    else
        redessine();
}

void TRACOU::motionEnded()
{
    // The picture a drag still waited for, and the final one.
    const bool due = glissementEnAttente_ != Glissement::Aucun || apaisement_->isActive();
    prochaineImage_->stop();
    if (glissementEnAttente_ == Glissement::Plan && apaisement_->isActive() == false) {
        glissementEnAttente_ = Glissement::Aucun;
        redessine();
        return;
    }
    glissementEnAttente_ = Glissement::Aucun;
    if (!due)
        return;
    apaisement_->stop();
    // Drawn now when it is quick, else a moment later (the hand may take
    // the picture again at once).
    if (coutLisse_ < CoutRelacheDirect)
        apaise();
    else
        apaisement_->start();
}

void TRACOU::apaise()
{
    // A running animation draws its last picture antialiased itself; stopped
    // otherwise, it leaves the picture to this timer.
    if (occupe() || rotations_->turning() || rotations_->rolling()) {
        apaisement_->start();
        return;
    }
    redraw({.clear = true, .view = true});
}

void TRACOU::redessine()
{
    redraw({.clear = true});
}

void TRACOU::updateOverlay()
{
    area_->update();
}

bool TRACOU::question(const QString& text, const QString& title)
{
    return dialogues_->question(this, text, title);
}

std::optional<QString> TRACOU::inputText(const QString& prompt, const QString& title,
                                         const QString& defaut)
{
    return dialogues_->inputText(this, prompt, title, defaut);
}

void TRACOU::popupMenu(PopupMenu which, QPoint globalPos)
{
    QMenu* m = which == PopupMenu::Zoom         ? mnuz_
               : which == PopupMenu::Parameters ? mnupar_
                                                     : mnutrace_;
    m->popup(globalPos);
}

void TRACOU::creeLabel(double x, double y)
{
    for (const auto& f : features_)
        if (f->creeLabel(x, y))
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
    plusPas(sens);
}

} // namespace kal
