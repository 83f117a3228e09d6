/*
 * Builds the common controls of a dialog where definitions are typed and carries a definition
 * between its fields and the record list. The chosen kind, code_, governs everything: it tells
 * which fields count, in which order, and what text they compose. Typing goes through draft to the
 * preview; storing takes the same draft, puts its doubts to the user and hands the text to
 * storeRecord. Recalling runs the other way, from a record split into parts to the fields.
 */
#include "dialogs/definitioneditor.h"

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
    // With no known kind, or a kind of another dialog, fieldsOf is not called: a dialog has to
    // answer only for the kinds of its own menu.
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
    // Read once, while the menu is built: captions and visibility do not follow a later change of
    // mode.
    const bool inSpace = state().ModeEspace;
    QMenu* m = bar->addMenu(title);
    m->setObjectName(menuName);
    const int n = int(dialogKinds(menu_).size());
    for (int i = 0; i < n; ++i) {
        const KindFacts& k = kindAt(i);
        // A kind not offered in the plane still gets its action, under its space caption, so that
        // i stays the kind's position in the menu, in the object name and in choose.
        QAction* a = m->addAction(k.offeredIn(inSpace) ? k.menuCaptionIn(inSpace)
                                                      : k.menuCaptionIn(true));
        a->setObjectName(QStringLiteral("%1_%2").arg(itemPrefix).arg(i));
        a->setVisible(k.offeredIn(inSpace));
        connect(a, &QAction::triggered, this, [this, i] {
            choose(i);
            // After choose, because firstField looks among the fields of the kind just chosen.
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
    // textChanged also fires on setText, so recalled text refreshes the preview too. addPreview
    // must have run before any field changes, as updatePreview uses preview_ unchecked.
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
    // Hidden fields count as blank, so text left in one cannot pass for a definition; a single
    // visible field with text is enough to go on.
    const bool empty = std::all_of(fields.begin(), fields.end(), [](const CheckedField* f) {
        return f->field()->isHidden() || f->field()->text().trimmed().isEmpty();
    });
    if (empty) {
        message(QStringLiteral("Tous les champs sont vides : tapez la définition avant "
                               "d'enregistrer. Rien n'est enregistré."));
        return;
    }
    const DefinitionDraft d = draft();
    // A refusal ends the store outright, whereas a wrong formula below only raises a question.
    if (!d.refusal.isEmpty()) {
        message(d.refusal);
        return;
    }
    // Each i indexes both d.fields and fields, which run parallel because draft reads the fields
    // in fieldsOf order. One "no" leaves the list untouched.
    for (const int i : d.asked) {
        if (d.fields[std::size_t(i)].ok)
            continue;
        if (!question(incorrectFormulaQuestion(fields[i]->field()->text())))
            return;
    }
    storeRecord(list2_, std::int16_t(code_), d.text);
}

void DefinitionEditor::recallOnDoubleClick(QAbstractItemView* list)
{
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        bool ok = false;
        const int n = index.data(Qt::UserRole).toInt(&ok);
        // The title line's number, 0, converts well and passes here; recall turns it away.
        if (ok)
            recall(n);
    });
}

void DefinitionEditor::recall(int n)
{
    // Reading a record replaces list.record, which a trace in progress may be using.
    if (state().traceRunning || n < 1)
        return;
    DefinitionList& list = mainWindow().definitions();
    if (!list.lisfiche(n))
        return;
    const KindFacts* k = kindFacts(list.record.code);
    if (!k || k->dialog != menu_ || !k->offeredIn(state().ModeEspace))
        return;
    // Split before choose, so that a text that does not fit its kind leaves the current kind and
    // fields as they were.
    const std::optional<std::array<QString, 3>> parts
        = splitText(*k, list.record.text, state().ModeEspace);
    if (!parts)
        return;
    choose(k->menuIndex);
    const QList<CheckedField*> fields = fieldsOf(*k);
    // A text has at most three parts; further fields are emptied so that nothing of the previous
    // definition remains.
    for (int i = 0; i < fields.size(); ++i)
        fields[i]->field()->setText(i < 3 ? (*parts)[std::size_t(i)].trimmed() : QString());
    focusFirstField();
}

QStringList captionParts(const QString& caption, int n)
{
    // Cuts at two or more hyphens, or at "<" or "et" between spaces: "g(x,y) < f(x,y)" gives two
    // parts, while "x-y" stays whole.
    static const QRegularExpression between(QStringLiteral("-{2,}|\\s<\\s|\\set\\s"));
    QStringList parts;
    for (const QString& p : caption.split(between, Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            parts << p.simplified();
    // A wrong count gives no names at all, rather than names set over the wrong fields.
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
    // Owned by its frame through Qt parentage: callers keep the pointer but must not delete it.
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
    // Where Courier New is not installed, the hint makes Qt look for another fixed-pitch font.
    f.setStyleHint(QFont::Monospace);
    return f;
}

} // namespace kal
