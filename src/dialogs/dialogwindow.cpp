#include "dialogs/dialogwindow.h"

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

DialogWindow::DialogWindow(DialogMainWindow& mainWindow, const QString& name,
                           const QString& title, bool disableMain)
    : QWidget(nullptr, disableMain ? Qt::Dialog : Qt::Window),
      mainWindow_(mainWindow),
      disablesMain_(disableMain)
{
    // A dialog of the main window (the desktop is told whose, and keeps it
    // above it), resizable and with the buttons of any window.
    if (disablesMain_)
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setObjectName(name);
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
}

DialogWindow::~DialogWindow()
{
    if (disablesMain_ && !mainGivenBack_)
        if (QWidget* w = mainWindow_.widget())
            w->setEnabled(true);
}

void DialogWindow::open()
{
    if (disablesMain_)
        if (QWidget* w = mainWindow_.widget()) {
            w->setEnabled(false);
            attachTo(w->window());
        }
    if (disablesMain_ && !hasHistory_)
        if (History* h = mainWindow_.history())
            addHistory(h);
    show();
    raise();
    activateWindow();
    focusFirstField();
}

void DialogWindow::attachTo(QWidget* mainWidget)
{
    // Both windows need their handle to be tied: the desktop then keeps this
    // one above the main window, as it keeps a modal dialog.
    mainWidget->winId();
    winId();
    QWindow* parent = mainWidget->windowHandle();
    if (!parent || !windowHandle())
        return;
    windowHandle()->setTransientParent(parent);
    if (mainHandle_ != parent) {
        if (mainHandle_)
            mainHandle_->removeEventFilter(this);
        mainHandle_ = parent;
        parent->installEventFilter(this);
    }
}

bool DialogWindow::eventFilter(QObject* o, QEvent* e)
{
    // A click on the disabled main window brings this window forward, with
    // the keyboard, unless a message box is waiting for an answer.
    if (o == mainHandle_.data() && isVisible()
        && (e->type() == QEvent::MouseButtonPress
            || e->type() == QEvent::NonClientAreaMouseButtonPress)) {
        const QWidget* w = mainWindow_.widget();
        if (w && !w->isEnabled() && !QApplication::activeModalWidget()) {
            raise();
            activateWindow();
        }
    }
    return QWidget::eventFilter(o, e);
}

void DialogWindow::keyPressEvent(QKeyEvent* e)
{
    // A trace that waits at a marked point may run this window's handlers:
    // the window stays until it ends.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier
        && !state().traceRunning) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void DialogWindow::focusFirstField()
{
    if (QWidget* f = firstField())
        f->setFocus(Qt::OtherFocusReason);
}

bool DialogWindow::acceptDespiteVerdicts(const QList<CheckedField*>& checked)
{
    for (const CheckedField* f : checked) {
        if (f->verdict().ok)
            continue;
        if (!question(incorrectFormulaQuestion(f->field()->text())))
            return false;
    }
    return true;
}

void DialogWindow::addHistory(History* h)
{
    hasHistory_ = true;
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("Historique"));
    auto* l = new QBoxLayout(QBoxLayout::LeftToRight, box);
    l->setContentsMargins(0, 0, 0, 0);
    auto* undoButton = new QPushButton(box);
    undoButton->setObjectName(QStringLiteral("Annuler"));
    auto* redoButton = new QPushButton(box);
    redoButton->setObjectName(QStringLiteral("Retablir"));
    // No button of the window is pressed by the Enter key in their place.
    undoButton->setAutoDefault(false);
    redoButton->setAutoDefault(false);
    // In a typing field Ctrl+Z and Ctrl+Maj+Z undo and redo the typing;
    // elsewhere in the window they undo and redo the stored steps.
    const QString undoKeyText = QStringLiteral(
        "Ctrl+Z (hors d'un champ de saisie) annule la dernière étape enregistrée ; dans un "
        "champ, Ctrl+Z annule la frappe");
    const QString redoKeyText = QStringLiteral(
        "Ctrl+Maj+Z (hors d'un champ de saisie) rétablit l'étape annulée ; dans un champ, "
        "Ctrl+Maj+Z rétablit la frappe");
    // One width for both, whatever step they name: nothing beside or below
    // them moves when their captions change.
    undoButton->setText(QStringLiteral("Annuler l'enregistrement de la fiche 000000"));
    const int buttonWidth = undoButton->sizeHint().width();
    for (QPushButton* b : {undoButton, redoButton})
        b->setFixedWidth(buttonWidth);
    l->addWidget(undoButton);
    l->addWidget(redoButton);
    l->addStretch(1);
    // Below everything else, as they come last in the Tab order.
    if (auto* root = qobject_cast<QBoxLayout*>(layout())) {
        if (root->direction() == QBoxLayout::LeftToRight
            || root->direction() == QBoxLayout::RightToLeft) {
            l->setDirection(QBoxLayout::TopToBottom);
            root->addWidget(box, 0, Qt::AlignBottom);
        } else {
            root->addWidget(box);
        }
    }

    const QPointer<History> history(h);
    const auto undo = [history] {
        if (history)
            history->undo();
    };
    const auto redo = [history] {
        if (history)
            history->redo();
    };
    connect(undoButton, &QPushButton::clicked, this, undo);
    connect(redoButton, &QPushButton::clicked, this, redo);
    auto* undoKey = new QAction(this);
    undoKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undoKey, &QAction::triggered, this, undo);
    auto* redoKey = new QAction(this);
    redoKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(redoKey, &QAction::triggered, this, redo);
    addAction(undoKey);
    addAction(redoKey);

    const auto shown = [history, undoButton, redoButton, undoKeyText, redoKeyText] {
        if (!history)
            return;
        undoButton->setText(history->undoText());
        undoButton->setEnabled(history->canUndo());
        redoButton->setText(history->redoText());
        redoButton->setEnabled(history->canRedo());
        // A caption too long for the button is read whole in its tooltip.
        undoButton->setToolTip(undoKeyText + QLatin1Char('\n') + history->undoText());
        redoButton->setToolTip(redoKeyText + QLatin1Char('\n') + history->redoText());
    };
    connect(h, &History::change, this, shown);
    connect(h, &History::applied, this, [this] { listChanged(); });
    shown();
}

void DialogWindow::listChanged()
{
    for (RecordListView* l : findChildren<RecordListView*>())
        if (l->lines()->showsAll())
            chargeliste(l, l->lines()->flags(l->lines()->index(0)) & Qt::ItemIsSelectable);
}

void DialogWindow::closeEvent(QCloseEvent* e)
{
    // Whichever way the window closes, the main window comes back.
    if (disablesMain_)
        if (QWidget* w = mainWindow_.widget())
            w->setEnabled(true);
    mainGivenBack_ = true;
    mainWindow_.raiseMain();
    if (afmenuOnClose_)
        mainWindow_.afmenu();
    e->accept();
}

void DialogWindow::message(const QString& text)
{
    mainWindow_.dialogs().message(this, text);
}

bool DialogWindow::question(const QString& text)
{
    return mainWindow_.dialogs().question(this, text, programTitle());
}

void DialogWindow::chargeliste(RecordListView* list, bool titleSelectable)
{
    // Only the count is read here: the lines are read as they are shown.
    DefinitionList& l = mainWindow_.definitions();
    if (!l.path().isEmpty())
        ouvreliste(state(), l, l.path());
    list->lines()->showAll(l.isOpen() ? l.NbFiches() : 0, titleSelectable);
    if (titleSelectable)
        list->setCurrentRow(0);
    else
        list->selectionModel()->setCurrentIndex(list->lines()->index(0),
                                                QItemSelectionModel::Clear);
}

bool DialogWindow::storeRecord(RecordListView* l, std::int16_t code, const QString& text)
{
    // A trace may let this window's buttons run while it waits: the list
    // it reads is left alone until it ends.
    if (state().traceRunning)
        return false;
    DefinitionList& list = mainWindow_.definitions();
    QString err;
    if (!ouvreliste(state(), list, list.path(), &err)) {
        message(err);
        return false;
    }
    list.videfiche();
    list.record.code = code;
    if (!list.record.setText(text, &err)) {
        message(err + QStringLiteral("\nLa définition n'est pas enregistrée."));
        return false;
    }
    const std::int32_t n = recordNumberForStore(l, list.NbFiches());
    const bool ok = list.ecritfiche(n, &err);
    if (!ok)
        message(err);
    chargeliste(l);
    return ok;
}

std::int32_t recordNumberForStore(const RecordListView* list, std::int32_t recordCount)
{
    const std::int32_t n = list->currentSelected() ? list->currentRecord() : -1;
    if (n >= 1 && n <= recordCount)
        return n;
    return recordCount + 1;
}

} // namespace kal
