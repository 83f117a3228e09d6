/*
 * Shows the records of the definition list and traces the chosen ones on the main window's
 * drawing. A double-click leads to sendOne(); the button leads to sendSelection(); Enter in the
 * list is caught by eventFilter(), which picks one of the two. Both write the curve number and the
 * target surface into the shared plot state before calling tracecourbe(), so both return at once,
 * leaving the window open, while a trace is running. Otherwise they close the window when done.
 */
#include "dialogs/coli.h"

#include "services/windowservices.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kal {

coli::coli(DialogMainWindow& mainWindow)
    : DialogWindow(mainWindow, QStringLiteral("coli"), QStringLiteral("Liste des Courbes disponibles"))
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setAfmenuOnClose(false);
    auto* root = new QVBoxLayout(this);
    list2_ = new RecordListView(mainWindow.definitions(), this);
    list2_->setObjectName(QStringLiteral("List2"));
    list2_->setSelectionMode(QAbstractItemView::MultiSelection);
    list2_->setFont(fixedPitchFont());
    root->addWidget(list2_, 1);
    connect(list2_, &RecordListView::recordDoubleClicked, this, &coli::sendOne);
    // Key presses go to the list, not to this window: without the filter, eventFilter() would
    // never see Enter.
    list2_->installEventFilter(this);

    auto* bottom = new QHBoxLayout;
    auto* command1 = new QPushButton(QStringLiteral("J'ENVOIE UNE SELECTION MULTIPLE"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &coli::sendSelection);
    bottom->addWidget(command1);
    // The choice is kept on screen; nothing reads it.
    auto* colours = new QGroupBox(QStringLiteral("Couleurs"), this);
    colours->setObjectName(QStringLiteral("Frame1"));
    auto* options = new QHBoxLayout(colours);
    auto* group = new QButtonGroup(colours);
    const QString names[2] = {QStringLiteral("Unique"), QStringLiteral("Cycle")};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(names[i], colours);
        r->setObjectName(QStringLiteral("Option1_%1").arg(i));
        r->setChecked(i == 0);
        group->addButton(r, i);
        options->addWidget(r);
    }
    bottom->addWidget(colours);
    bottom->addStretch();
    root->addLayout(bottom);
    resize(900, 420);

    chargeliste(list2_);
}

bool coli::eventFilter(QObject* o, QEvent* e)
{
    // Enter in the list traces: the selected records, or else the line
    // under the cursor, as a double-click would.
    if (o == list2_ && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            bool chosenRow = false;
            // The title line can be among the selected rows, but its record number is below 1. A
            // selection made of the title alone therefore counts as none, and the current line is
            // tried instead.
            for (const int row : list2_->selectedRowsInOrder())
                chosenRow = chosenRow || list2_->lines()->recordAt(row) >= 1;
            if (chosenRow)
                sendSelection();
            else if (list2_->currentRecord() >= 1)
                sendOne(list2_->currentRecord());
            // Enter is consumed even when no record was found to trace.
            return true;
        }
    }
    return DialogWindow::eventFilter(o, e);
}

void coli::sendOne(std::int32_t n)
{
    PlotState& s = state();
    if (s.traceRunning)
        return;
    // A number below 1, such as the title line's, traces nothing, but the window still closes.
    if (n >= 1) {
        s.NumCourbe = n;
        s.Support = &mainWindow().drawing();
        mainWindow().raiseMain();
        {
            BusyGuard busy(mainWindow().host());
            double number = n;
            tracecourbe(s, mainWindow().host(), mainWindow().definitions(), number, 0, 0, s.NbRangs + 1,
                        *s.Support, nullptr, mainWindow().memoire());
        }
        mainWindow().showDrawing();
    }
    close();
}

void coli::sendSelection()
{
    PlotState& s = state();
    if (s.traceRunning)
        return;
    s.Support = &mainWindow().drawing();
    {
        BusyGuard busy(mainWindow().host());
        // NbRangs is read once and the rows are counted here: with 3 rows in use, three selected
        // records go to rows 4, 5 and 6, even if the title line is selected among them.
        int traceRow = s.NbRangs;
        for (const int row : list2_->selectedRowsInOrder()) {
            const std::int32_t n = list2_->lines()->recordAt(row);
            // The title line takes no row.
            if (n < 1)
                continue;
            ++traceRow;
            s.NumCourbe = n;
            double number = n;
            tracecourbe(s, mainWindow().host(), mainWindow().definitions(), number, 0, 1, traceRow, *s.Support,
                        nullptr, mainWindow().memoire());
        }
    }
    mainWindow().showDrawing();
    mainWindow().raiseMain();
    close();
}

} // namespace kal
