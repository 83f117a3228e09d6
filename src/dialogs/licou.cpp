/*
 * Lists the records whose traced flag is set and draws the ticked ones again on a cleared drawing.
 * A refill, run directly or through fillSoon, reads the flags and colours from the plot state and
 * the record count from the definition list, both reached through the main window. Retracing walks
 * the ticked rows of the list view, so it works on what the last refill showed.
 */
#include "dialogs/licou.h"

#include "definitions/definitionlist.h"
#include "services/windowservices.h"
#include "platform/paintersurface.h"
#include "plot/axes.h"
#include "plot/format.h"

#include <QGroupBox>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kal {

namespace {

// A label does not paint its Window colour unless auto-fill is on, so the swatch needs both
// settings.
void fillLabel(QLabel* l, Colour c)
{
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, toQColor(c));
    l->setPalette(p);
}

} // namespace

licou::licou(DialogMainWindow& mainWindow)
    : DialogWindow(mainWindow, QStringLiteral("licou"),
                   QStringLiteral("Courbes tracées et couleur associée"), false)
{
    // The base class has its windows deleted on close; this one must survive it to be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAfmenuOnClose(false);
    auto* root = new QVBoxLayout(this);
    list1_ = new RecordListView(mainWindow.definitions(), this);
    list1_->setObjectName(QStringLiteral("List1"));
    list1_->lines()->setTicks(true, true);
    QFont fixedFont(QStringLiteral("Courier New"));
    fixedFont.setStyleHint(QFont::Monospace);
    list1_->setFont(fixedFont);
    root->addWidget(list1_, 1);

    auto* bottom = new QHBoxLayout;
    auto* command1 = new QPushButton(QStringLiteral("Je retrace les &seules cochées"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &licou::retraceTicked);
    auto* command2 = new QPushButton(QStringLiteral("&Retour"), this);
    command2->setObjectName(QStringLiteral("Command2"));
    // The constructor's parameter hides the method of the same name, hence this->. Nothing is
    // closed here: the main window is brought to the front.
    connect(command2, &QPushButton::clicked, this, [this] { this->mainWindow().raiseMain(); });
    auto* frameBox = new QGroupBox(QStringLiteral("Trait/Tgte"), this);
    frameBox->setObjectName(QStringLiteral("Frame1"));
    auto* swatches = new QHBoxLayout(frameBox);
    lineLabel_ = new QLabel(frameBox);
    lineLabel_->setObjectName(QStringLiteral("Label1"));
    tangentLabel_ = new QLabel(frameBox);
    tangentLabel_->setObjectName(QStringLiteral("Label2"));
    for (QLabel* l : {lineLabel_, tangentLabel_}) {
        l->setFixedSize(40, 20);
        swatches->addWidget(l);
    }
    bottom->addWidget(command1);
    bottom->addWidget(command2);
    bottom->addWidget(frameBox);
    bottom->addStretch();
    root->addLayout(bottom);
    resize(800, 360);
    fill();
}

void licou::fillSoon()
{
    // A refill is already queued and will read the latest flags: three calls in one event give one
    // refill. With this as its context, the timer is dropped if the window is destroyed first.
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        fill();
    });
}

void licou::fill()
{
    pending_ = false;
    PlotState& s = state();
    DefinitionList& list = mainWindow().definitions();
    // The traced records, found by their flags alone: the lines are read as
    // they are shown.
    const auto trace = [&](std::int32_t i) {
        // There may be fewer flags than records: a record past their end counts as not traced.
        return std::size_t(i) < s.DejaTrace.size() && s.DejaTrace[std::size_t(i)] == 1;
    };
    RecordNumbers traced;
    for (std::int32_t i = 1; i <= list.NbFiches(); ++i)
        if (trace(i))
            traced.append(i);
    traced.squeeze();
    // Rows count from 0 but are shown from 1: row 4 holding record 27 gives "005]0027>".
    const auto head = [](int row, std::int32_t n) {
        return formatNumber(row + 1, QStringLiteral("000"), QLocale::c()) + QLatin1Char(']')
               + formatNumber(n, QStringLiteral("0000"), QLocale::c()) + QLatin1Char('>');
    };
    list1_->lines()->showRecords(
        std::move(traced),
        [head](int row, std::int32_t n, const ListRecord& r) { return head(row, n) + r.text; },
        head);
    fillLabel(lineLabel_, s.CouleurTrace);
    fillLabel(tangentLabel_, s.CouleurTang);
}

void licou::retraceTicked()
{
    PlotState& s = state();
    if (s.traceRunning)
        return;
    Host& host = mainWindow().host();
    Surface& drawing = mainWindow().drawing();
    s.Support = &drawing;
    {
        BusyGuard busy(host);
        drawing.clear();
        repere(s, host, drawing);
        // The rows are written again from 1: the entries of the traced-curve
        // menu and the rows past the last one written name curves that are
        // no longer drawn.
        mainWindow().clearTracedMenu();
        // k advances for each ticked row, whatever tracecourbe makes of it: ticked rows 0, 2 and 5
        // become curves 1, 2 and 3. With nothing ticked it stays 0, and NbRangs then says that no
        // curve is left.
        int k = 0;
        // Curves traced before: their refusals are told once, quietly.
        mainWindow().retraceQuietly([&] {
            for (const int row : list1_->lines()->tickedRows()) {
                ++k;
                double number = list1_->lines()->recordAt(row);
                tracecourbe(s, host, mainWindow().definitions(), number, 0, 0, k, drawing, nullptr,
                            mainWindow().memoire());
            }
        });
        s.NbRangs = std::int16_t(k);
    }
    mainWindow().showDrawing();
    mainWindow().raiseMain();
}

} // namespace kal
