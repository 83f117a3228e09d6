// The two side panels of the main window (space and plane), their buttons,
// lists and readouts, and their placement in twips over the drawing area.

#include "mainwindow/tracou.h"

#include "mainwindow/drawingarea.h"
#include "mainwindow/menutable.h"
#include "mainwindow/motion.h"
#include "mainwindow/readouts.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace kal {

namespace {

void setLabelBackground(QLabel* l, Colour c)
{
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, toQColor(c));
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
}

// A panel control that leaves the keyboard to the drawing.
template <class W> W* panelControl(W* w, const QString& name)
{
    w->setObjectName(name);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

// A readout: plain text on its colour, at least lignes lines of the widest
// sample text.
QLabel* readoutLabel(QWidget* parent, const QString& name, Colour background, int lines,
                const QString& sample)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setMargin(3);
    l->setTextFormat(Qt::PlainText);
    setLabelBackground(l, background);
    const QFontMetrics fm(l->font());
    l->setMinimumSize(fm.horizontalAdvance(sample) + 2 * l->margin() + 4,
                      lines * fm.lineSpacing() + 2 * l->margin() + 2);
    return l;
}

// The panel in a scroll area of its own, as wide as the panel wants: on a
// short screen its lower part scrolls instead of being cut off.
QScrollArea* scrolled(QFrame* panel, QWidget* parent)
{
    auto* s = new QScrollArea(parent);
    s->setObjectName(panel->objectName() + QStringLiteral("Defilant"));
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setWidget(panel);
    const int scrollBarWidth = s->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    s->setFixedWidth(panel->sizeHint().width() + scrollBarWidth);
    s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return s;
}

} // namespace

void TRACOU::buildPanels(QHBoxLayout* row)
{
    QWidget* central = row->parentWidget();
    frame1_ = new QFrame;
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame2_ = new QFrame;
    frame2_->setObjectName(QStringLiteral("Frame2"));

    // Space panel, from the top: rotation steps, the value the "+p"/"-p"
    // buttons change and their step, redraw and reset, the section plane of
    // the mouse readout and its list, then the three readouts.
    auto* v1 = new QVBoxLayout(frame1_);
    v1->setContentsMargins(4, 4, 4, 4);
    v1->setSpacing(4);

    auto* turns = new QGridLayout;
    turns->setSpacing(2);
    const char* rotationCaptions[6] = {"[Oz+", "[Oz-", "[Oy+", "[Oy-", "[Ox+", "[Ox-"};
    for (int i = 0; i < 6; ++i) {
        auto* b = panelControl(new QPushButton(QString::fromLatin1(rotationCaptions[i])), indexedName("Command5", i));
        turns->addWidget(b, i % 2, i / 2);
        connect(b, &QPushButton::clicked, this, [this, i] { rotations_->button(i); });
    }
    v1->addLayout(turns);

    option2_ = new QButtonGroup(this);
    option2_->setObjectName(QStringLiteral("Option2"));
    auto* stepChoice = new QGridLayout;
    stepChoice->setSpacing(2);
    const char* choice[7] = {"Xv", "Yv", "Zv", "Xd", "Yd", "Zd", "Rotvi"};
    for (int i = 0; i < 7; ++i) {
        auto* r = panelControl(new QRadioButton(QString::fromLatin1(choice[i])), indexedName("Option2", i));
        stepChoice->addWidget(r, i / 3, i % 3);
        option2_->addButton(r, i);
    }
    connect(option2_, &QButtonGroup::idClicked, this, [this](int i) { ChoixPas_ = i; });
    v1->addLayout(stepChoice);

    auto* step = new QHBoxLayout;
    list2_ = panelControl(new QListWidget, QStringLiteral("List2"));
    for (const char* p : {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0",
                          "1.5", "2.0"})
        list2_->addItem(QString::fromLatin1(p));
    list2_->setCurrentRow(-1);
    list2_->clearSelection();
    // The lists take the width the buttons leave them.
    list2_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    step->addWidget(list2_, 1);
    auto* stepButtons = new QVBoxLayout;
    stepButtons->setSpacing(2);
    auto button = [&](const char* name, const QString& text, QBoxLayout* into) {
        auto* b = panelControl(new QPushButton(text), QString::fromLatin1(name));
        into->addWidget(b);
        return b;
    };
    connect(button("Command1", QStringLiteral("+p"), stepButtons), &QPushButton::clicked, this,
            guarded([this] { addStep(1); }));
    connect(button("Command2", QStringLiteral("-p"), stepButtons), &QPushButton::clicked, this,
            guarded([this] { addStep(-1); }));
    connect(button("Command3", QStringLiteral("O&K"), stepButtons), &QPushButton::clicked, this,
            guarded([this] { redrawSpace(); }));
    step->addLayout(stepButtons, 1);
    v1->addLayout(step);
    // The step list as high as its three buttons.
    list2_->setFixedHeight(stepButtons->sizeHint().height());

    auto* reset = new QHBoxLayout;
    reset->setSpacing(2);
    connect(button("Command4", QStringLiteral("Reset"), reset), &QPushButton::clicked, this,
            guarded([this] { resetSpace(); }));
    // Saving a figure comes with the figure files.
    button("Command6", QStringLiteral("&Mem"), reset)->setEnabled(false);
    check1_ = panelControl(new QCheckBox(QStringLiteral("Rr")), QStringLiteral("Check1"));
    reset->addWidget(check1_);
    v1->addLayout(reset);

    option1_ = new QButtonGroup(this);
    option1_->setObjectName(QStringLiteral("Option1"));
    auto* fixed = new QHBoxLayout;
    fixed->setSpacing(2);
    const char* fixedCaptions[3] = {"X fixe", "Y fixe", "Z fixe"};
    for (int i = 0; i < 3; ++i) {
        auto* r = panelControl(new QRadioButton(QString::fromLatin1(fixedCaptions[i])), indexedName("Option1", i));
        fixed->addWidget(r);
        option1_->addButton(r, i);
    }
    connect(option1_, &QButtonGroup::idClicked, this, [this](int i) { chooseSection(i); });
    v1->addLayout(fixed);

    list1_ = panelControl(new QListWidget, QStringLiteral("List1"));
    list1_->setUniformItemSizes(true);
    list1_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // At least six rows of the section values show.
    list1_->addItem(QStringLiteral("-00.000"));
    const int line = std::max(list1_->sizeHintForRow(0), list1_->fontMetrics().height());
    list1_->clear();
    list1_->setMinimumHeight(6 * line + 2 * list1_->frameWidth() + 4);
    v1->addWidget(list1_, 1);

    // Readouts: the viewpoint and the mouse side by side, the ranges below.
    const Colour backgrounds[6] = {0, 12648447, 8454016, 16776960, 8454016, 16776960};
    const QString count = QStringLiteral("Rot=-0000.00");
    const QString interval = QStringLiteral("x:[-1000.00;-1000.00]");
    auto* readouts = new QHBoxLayout;
    readouts->setSpacing(2);
    label_[3] = readoutLabel(frame1_, QStringLiteral("Label3"), backgrounds[3], 7, count);
    label_[1] = readoutLabel(frame1_, QStringLiteral("Label1"), backgrounds[1], 7, count);
    readouts->addWidget(label_[3], 1);
    readouts->addWidget(label_[1], 1);
    v1->addLayout(readouts);
    label_[2] = readoutLabel(frame1_, QStringLiteral("Label2"), backgrounds[2], 8, interval);
    v1->addWidget(label_[2]);

    // Plane panel: reset, redraw on resize, the ranges and the mouse.
    auto* v2 = new QVBoxLayout(frame2_);
    v2->setContentsMargins(4, 4, 4, 4);
    v2->setSpacing(4);
    auto* top = new QHBoxLayout;
    connect(button("Command7", QStringLiteral("Reset"), top), &QPushButton::clicked, this,
            guarded([this] { resetPlane(); }));
    check2_ = panelControl(new QCheckBox(QStringLiteral("Rr")), QStringLiteral("Check2"));
    top->addWidget(check2_);
    v2->addLayout(top);
    label_[4] = readoutLabel(frame2_, QStringLiteral("Label4"), backgrounds[4], 7, interval);
    label_[5] = readoutLabel(frame2_, QStringLiteral("Label5"), backgrounds[5], 7, count);
    v2->addWidget(label_[4]);
    v2->addWidget(label_[5]);
    v2->addStretch(1);

    panelScroll1_ = scrolled(frame1_, central);
    panelScroll2_ = scrolled(frame2_, central);
    row->addWidget(panelScroll1_);
    row->addWidget(panelScroll2_);

    // The bubble floats over the drawing and lets the mouse through.
    label_[6] = new QLabel(area_);
    label_[6]->setObjectName(QStringLiteral("Label6"));
    label_[6]->setTextFormat(Qt::PlainText);
    label_[6]->setMargin(2);
    label_[6]->setAttribute(Qt::WA_TransparentForMouseEvents);
    setLabelBackground(label_[6], 8454143);
    label_[6]->hide();
    label_[2]->installEventFilter(this);

    panelScroll2_->hide();
}

void TRACOU::showPanels()
{
    frame1_->setVisible(st_.ModeEspace);
    frame2_->setVisible(!st_.ModeEspace);
    panelScroll1_->setVisible(st_.ModeEspace);
    panelScroll2_->setVisible(!st_.ModeEspace);
    // A turn in the plane would redraw the same picture for half a minute.
    if (QMenu* m = menu(QStringLiteral("mnurota")))
        m->menuAction()->setEnabled(st_.ModeEspace);
    if (!st_.ModeEspace && !magnifierHintShown_) {
        // Alt + left drag, the other magnifier gesture, is often taken by the
        // desktop to move the window. The hint is a label of the status bar,
        // not a message, so that the menus' status tips do not wipe it.
        magnifierHintShown_ = true;
        auto* hint = new QLabel(
            QStringLiteral("Pour agrandir une partie du dessin, entourez-la en glissant avec "
                           "le bouton droit de la souris."));
        hint->setObjectName(QStringLiteral("AstuceLoupe"));
        statusBar()->addWidget(hint, 1);
        QTimer::singleShot(60000, hint, [hint] { hint->hide(); });
    }
}

void TRACOU::arrangelabel()
{
    // The panels are laid out by their layouts; the drawing takes the rest.
    updateWindowSize();
    // The picture is drawn again once the size has settled, not at every
    // step of a resize.
    if (resizeSettle_)
        resizeSettle_->start();
}

void TRACOU::afterResize()
{
    if (busy()) {
        resizeSettle_->start();
        return;
    }
    const bool rr = st_.ModeEspace ? check1_->isChecked() : check2_->isChecked();
    if (rr) {
        if (st_.ModeEspace)
            redrawSpace();
        else
            resetPlane();
        return;
    }
    // Without "Rr": the remembered curves again in the new size, with the
    // same frame and viewpoint, unless the picture already has that size.
    const TwipSize f = area_->windowTwips();
    if (f.width == st_.windowWidth && f.height == st_.windowHeight)
        return;
    redraw({.clear = true, .view = true});
}

} // namespace kal
