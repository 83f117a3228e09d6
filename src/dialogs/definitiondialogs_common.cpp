#include "dialogs/definitiondialogs_common.h"

#include "definitions/kinds.h"
#include "definitions/listfile.h"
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

// ---------------------------------------------------------------------------
// Preview

namespace {

// The services of a preview: nothing is shown, and the trace is told to stop
// once its time is up.
class PreviewHost : public SilentHost {
public:
    explicit PreviewHost(int budgetMs) : budget_(budgetMs) { clock_.start(); }
    bool progress() override
    {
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
    s.TraceEnCours = false;
    s.Pause = 0;
    s.Support = &target;

    target.setBackgroundColour(s.CouleurFond);
    target.clear();
    reperevue(s);
    repere(s, host, target);

    const auto refuse = [&](const QString& m) {
        if (reason)
            *reason = m;
        target.flush();
        return IssueTrace::Refuse;
    };
    const QString trimmed = text.trimmed();
    const KindFacts* kind = kindFacts(code);
    if (trimmed.isEmpty() || !kind)
        return refuse(QString());
    QString f1, f2, f3;
    const bool split = decoupe(code, text, s.ModeEspace, f1, f2, f3);
    if (const QString m = refusDecoupe(*kind, trimmed, split, s.ModeEspace, f1, f2, f3);
        !m.isEmpty())
        return refuse(m);

    s.CodeCourbe = code;
    s.Formule1 = f1;
    s.Formule2 = f2;
    s.Formule3 = f3;
    s.CouleurCourante = s.CouleurTrace;
    s.CouleurObjet = s.CouleurTang;
    s.TraitProjOx = s.CouleurProjOx;
    s.TraitProjOy = s.CouleurProjOy;
    s.TraitProjOz = s.CouleurProjOz;
    s.TraitProjXOy = s.CouleurProjXOy;
    s.TraitProjXOz = s.CouleurProjXOz;
    s.TraitProjYOz = s.CouleurProjYOz;

    TraceContext ctx(s, host, target);
    ctx.texte = trimmed;
    if (const QString m = compileDefinition(*kind, text, s.ModeEspace, f1, f2, f3, ctx.f);
        !m.isEmpty())
        return refuse(m);
    s.TraceEnCours = true;
    aiguillage(ctx);
    s.TraceEnCours = false;
    target.flush();
    if (timedOut)
        *timedOut = host.timedOut;
    if (!ctx.refus.isEmpty())
        return refuse(ctx.refus);
    return host.timedOut ? IssueTrace::Interrompu : IssueTrace::Trace;
}

// ---------------------------------------------------------------------------
// Checked fields

CheckedField::CheckedField(QLineEdit* field, QLabel* verdict,
                           std::function<Verdict(const QString&)> regle, QObject* parent)
    : QObject(parent), field_(field), label_(verdict), rule_(std::move(regle))
{
    label_->setObjectName(QStringLiteral("Verif") + field_->objectName());
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    // Two lines are kept for the verdict, shown or not, so that nothing
    // below the field moves while the user types; a longer one is read
    // whole in the tooltip.
    label_->setFixedHeight(2 * label_->fontMetrics().lineSpacing() + 2 * label_->margin());
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, QColor(170, 0, 0));
    label_->setPalette(p);
    connect(field_, &QLineEdit::textChanged, this, &CheckedField::recheck);
    recheck();
}

Verdict CheckedField::verdict() const
{
    return rule_ ? rule_(field_->text()) : Verdict{};
}

void CheckedField::recheck()
{
    label_->setText(verdict().texte());
    label_->setToolTip(label_->text());
}

void CheckedField::setRule(std::function<Verdict(const QString&)> regle)
{
    rule_ = std::move(regle);
    recheck();
}

// ---------------------------------------------------------------------------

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
    timer_->stop();
    image_.setDotsPerMeterX(3780); // 96 dpi: 15 twips per pixel
    image_.setDotsPerMeterY(3780);
    {
        PainterSurface surface(&image_);
        // The drawing area of a window this size covers the whole picture.
        surface.setWindowSize({Width * 15.0 + 1400, Height * 15.0 + 800});
        const IssueTrace issue
            = drawPreview(mainWindow_.state(), code_, text_, surface, 100, &reason_, &timedOut_);
        traced_ = issue == IssueTrace::Trace || issue == IssueTrace::Interrompu;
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

// ---------------------------------------------------------------------------
// Dialog windows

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
        && !state().TraceEnCours) {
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
        if (!question(questionFormuleIncorrecte(f->field()->text())))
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
            history->annule();
    };
    const auto redo = [history] {
        if (history)
            history->retablit();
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
        undoButton->setText(history->texteAnnuler());
        undoButton->setEnabled(history->peutAnnuler());
        redoButton->setText(history->texteRetablir());
        redoButton->setEnabled(history->peutRetablir());
        // A caption too long for the button is read whole in its tooltip.
        undoButton->setToolTip(undoKeyText + QLatin1Char('\n') + history->texteAnnuler());
        redoButton->setToolTip(redoKeyText + QLatin1Char('\n') + history->texteRetablir());
    };
    connect(h, &History::change, this, shown);
    connect(h, &History::applique, this, [this] { listChanged(); });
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
    return mainWindow_.dialogs().question(this, text, titreProgramme());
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
    if (state().TraceEnCours)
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

// ---------------------------------------------------------------------------
// Definition dialogs

DefinitionEditor::DefinitionEditor(DialogMainWindow& mainWindow, DefinitionDialog menu,
                                   const QString& name, const QString& title)
    : DialogWindow(mainWindow, name, title), menu_(menu)
{
}

const KindFacts& DefinitionEditor::kindAt(int i) const
{
    return *dialogKinds(menu_).at(std::size_t(i));
}

QString DefinitionEditor::storedText() const
{
    return draft().text;
}

DefinitionDraft DefinitionEditor::draft() const
{
    const KindFacts* k = kindFacts(code_);
    if (!k || k->dialog != menu_)
        return {};
    QStringList texts;
    for (const CheckedField* f : fieldsOf(*k))
        texts << f->field()->text();
    return draftDefinition(*k, texts, state().ModeEspace);
}

void DefinitionEditor::addKindMenu(QMenuBar* bar, const QString& title, const QString& menuName,
                                   const QString& itemPrefix)
{
    const bool inSpace = state().ModeEspace;
    QMenu* m = bar->addMenu(title);
    m->setObjectName(menuName);
    const int n = int(dialogKinds(menu_).size());
    for (int i = 0; i < n; ++i) {
        const KindFacts& k = kindAt(i);
        QAction* a = m->addAction(k.offeredIn(inSpace) ? k.menuCaptionIn(inSpace)
                                                      : k.menuCaptionIn(true));
        a->setObjectName(QStringLiteral("%1_%2").arg(itemPrefix).arg(i));
        a->setVisible(k.offeredIn(inSpace));
        connect(a, &QAction::triggered, this, [this, i] {
            choose(i);
            focusFirstField();
        });
    }
}

void DefinitionEditor::addReturnMenu(QMenuBar* bar, const QString& caption, const QString& name)
{
    QMenu* mnur = bar->addMenu(QStringLiteral("RETOUR"));
    mnur->setObjectName(QStringLiteral("mnur"));
    QAction* a = mnur->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, &QWidget::close);
}

CheckedField* DefinitionEditor::addField(QWidget* frame, const QString& name,
                                         std::function<Verdict(const QString&)> rule)
{
    auto* e = new QLineEdit(frame);
    e->setObjectName(name);
    auto* f = new CheckedField(e, new QLabel(frame), std::move(rule), this);
    connect(e, &QLineEdit::textChanged, this, &DefinitionEditor::updatePreview);
    connect(e, &QLineEdit::returnPressed, this, &DefinitionEditor::memoire);
    return f;
}

QWidget* DefinitionEditor::firstField() const
{
    const KindFacts* k = kindFacts(std::int16_t(code_));
    if (!k || k->dialog != menu_)
        return nullptr;
    for (const CheckedField* f : fieldsOf(*k))
        if (f->field()->isEnabled() && !f->field()->isHidden())
            return f->field();
    return nullptr;
}

void DefinitionEditor::addStoreButton(QBoxLayout* column)
{
    auto* command1 = new QPushButton(QStringLiteral("J'ENREGISTRE"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &DefinitionEditor::memoire);
    column->addWidget(command1, 0, Qt::AlignLeft);
    column->addStretch();
}

void DefinitionEditor::addPreview(QBoxLayout* row)
{
    preview_ = new Preview(mainWindow(), this);
    row->addWidget(preview_, 0, Qt::AlignTop);
}

void DefinitionEditor::updatePreview()
{
    preview_->request(std::int16_t(code_), storedText());
}

void DefinitionEditor::storeDefinition()
{
    const KindFacts* k = kindFacts(code_);
    if (!k || k->dialog != menu_)
        return;
    const QList<CheckedField*> fields = fieldsOf(*k);
    const bool empty = std::all_of(fields.begin(), fields.end(), [](const CheckedField* f) {
        return f->field()->isHidden() || f->field()->text().trimmed().isEmpty();
    });
    if (empty) {
        message(QStringLiteral("Tous les champs sont vides : tapez la définition avant "
                               "d'enregistrer. Rien n'est enregistré."));
        return;
    }
    const DefinitionDraft d = draft();
    if (!d.refusal.isEmpty()) {
        message(d.refusal);
        return;
    }
    for (const int i : d.asked) {
        if (d.fields[std::size_t(i)].ok)
            continue;
        if (!question(questionFormuleIncorrecte(fields[i]->field()->text())))
            return;
    }
    storeRecord(list2_, std::int16_t(code_), d.text);
}

void DefinitionEditor::recallOnDoubleClick(QAbstractItemView* list)
{
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        bool ok = false;
        const int n = index.data(Qt::UserRole).toInt(&ok);
        if (ok)
            recall(n);
    });
}

void DefinitionEditor::recall(int n)
{
    if (state().TraceEnCours || n < 1)
        return;
    DefinitionList& list = mainWindow().definitions();
    if (!list.lisfiche(n))
        return;
    const KindFacts* k = kindFacts(list.record.code);
    if (!k || k->dialog != menu_ || !k->offeredIn(state().ModeEspace))
        return;
    const std::optional<std::array<QString, 3>> parts
        = splitText(*k, list.record.text, state().ModeEspace);
    if (!parts)
        return;
    choose(k->menuIndex);
    const QList<CheckedField*> fields = fieldsOf(*k);
    for (int i = 0; i < fields.size(); ++i)
        fields[i]->field()->setText(i < 3 ? (*parts)[std::size_t(i)].trimmed() : QString());
    focusFirstField();
}

QStringList captionParts(const QString& caption, int n)
{
    static const QRegularExpression between(QStringLiteral("-{2,}|\\s<\\s|\\set\\s"));
    QStringList parts;
    for (const QString& p : caption.split(between, Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            parts << p.simplified();
    if (parts.size() != n)
        return {};
    return parts;
}

RecordListView* addDefinitionList(DialogMainWindow& mainWindow, QWidget* window, QBoxLayout* root,
                                  const QString& caption)
{
    auto* frame6 = new QGroupBox(caption, window);
    frame6->setObjectName(QStringLiteral("Frame6"));
    auto* bottom = new QVBoxLayout(frame6);
    auto* list2 = new RecordListView(mainWindow.definitions(), frame6);
    list2->setObjectName(QStringLiteral("List2"));
    list2->setFont(fixedPitchFont());
    bottom->addWidget(list2);
    root->addWidget(frame6, 1);
    return list2;
}

QFont fixedPitchFont()
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    return f;
}

std::int32_t recordNumberForStore(const RecordListView* list, std::int32_t recordCount)
{
    const std::int32_t n = list->currentSelected() ? list->currentRecord() : -1;
    if (n >= 1 && n <= recordCount)
        return n;
    return recordCount + 1;
}

} // namespace kal
