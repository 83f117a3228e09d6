/*
 * Edits up to three formulas in one shared frame whose captions and enabled fields follow the kind
 * chosen. choose sets code_ and the shared CodeCourbe; the constructor ends with it, and
 * recallFormulas calls it before filling the fields from a stored record. The fields are checked
 * against the current code_, so each change of kind rechecks them. Storing goes through the base
 * class.
 */
#include "dialogs/tipara.h"

#include "definitions/kinds.h"
#include "definitions/definitionlist.h"
#include "formula/formula.h"
#include "plot/openlist.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kal {

namespace {

// The caption of field field of kind k.
QString captionOf(const KindFacts& k, int field)
{
    // Callers pass field 0 to 2. An empty result means the kind has no caption for that field,
    // which choose and recallFormulas test for.
    return k.fieldCaptions[std::size_t(field)].toString();
}

const QString Separator = QStringLiteral("][");

} // namespace

tipara::tipara(DialogMainWindow& mainWindow, int TypeDemande)
    : DefinitionEditor(mainWindow, DefinitionDialog::Functions, QStringLiteral("tipara"),
                       QStringLiteral("Choix des fonctions paramétrées"))
{
    auto* root = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    root->setMenuBar(menus);
    addKindMenu(menus, QStringLiteral("Type de fonction"), QStringLiteral("mnut"),
                QStringLiteral("mnutip"));
    addReturnMenu(menus, QStringLiteral("Menu Principal"), QStringLiteral("mnuret"));

    auto* top = new QHBoxLayout;
    root->addLayout(top);
    frame5_ = new QGroupBox(
        QStringLiteral("Rentrez le bon énoncé/n'oubliez pas les parenthèses et les * de la mult"),
        this);
    frame5_->setObjectName(QStringLiteral("Frame5"));
    auto* grid = new QGridLayout(frame5_);
    for (int i = 0; i < 3; ++i) {
        label1_[i] = new QLabel(frame5_);
        label1_[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        label1_[i]->setTextFormat(Qt::PlainText);
        CheckedField* f = addField(frame5_, QStringLiteral("Text2_%1").arg(i),
                                   [this](const QString& t) {
                                       return checkFormula(t, std::int16_t(code_));
                                   });
        f->field()->setFont(fixedPitchFont());
        f->field()->setMinimumWidth(360);
        // Field i takes row 2i and its check label the row below: field 2 uses rows 4 and 5, which
        // leaves row 6 for the buttons.
        grid->addWidget(label1_[i], 2 * i, 0);
        grid->addWidget(f->field(), 2 * i, 1);
        grid->addWidget(f->label(), 2 * i + 1, 1);
        checks_ << f;
    }
    // Before a kind other than 0 is chosen the last two fields show the
    // captions of the curves of t.
    label1_[1]->setText(captionOf(kindAt(1), 1));
    label1_[2]->setText(captionOf(kindAt(1), 2));

    auto* buttons = new QHBoxLayout;
    command4_ = new QPushButton(QStringLiteral("J'&ENREGISTRE"), frame5_);
    command4_->setObjectName(QStringLiteral("Command4"));
    connect(command4_, &QPushButton::clicked, this, &tipara::memoire);
    auto* command1 = new QPushButton(QStringLiteral("&Retour"), frame5_);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(command4_);
    buttons->addWidget(command1);
    buttons->addStretch();
    grid->addLayout(buttons, 6, 0, 1, 2);
    grid->setRowStretch(7, 1);
    top->addWidget(frame5_, 1);
    addPreview(top);
    frame5_->hide();

    list2_ = addDefinitionList(mainWindow, this, root,
                               QStringLiteral("1ère ligne bleue=> création nouvelle **autre "
                                              "ligne=> écrasement ancienne et création "));
    connect(list2_, &RecordListView::recordDoubleClicked, this, &tipara::recallFormulas);

    resize(1000, 640);

    // In plane mode the third field is hidden but stays in checks_, so the loops over three fields
    // remain valid.
    if (state().ModePlan) {
        checks_[2]->field()->hide();
        label1_[2]->hide();
        checks_[2]->label()->hide();
    }
    chargeliste(list2_);
    // An index outside 0 to 4 falls back to 0, because choose would ignore it and leave the frame
    // hidden. This comes last since choose touches the fields and labels made above.
    choose(TypeDemande >= 0 && TypeDemande <= 4 ? TypeDemande : 0);
}

void tipara::choose(int index)
{
    if (index < 0 || index > 4)
        return;
    code_ = index;
    state().CodeCourbe = std::int16_t(index);
    frame5_->show();
    // A kind without a field keeps the caption shown there.
    for (int i = 0; i < 3; ++i)
        if (const QString c = captionOf(kindAt(index), i); !c.isEmpty())
            label1_[i]->setText(c);
    // Kind 0 stores the first formula only.
    for (int i = 1; i < 3; ++i) {
        checks_[i]->field()->setEnabled(index > 0);
        label1_[i]->setEnabled(index > 0);
    }
    for (CheckedField* v : checks_)
        v->recheck();
    updatePreview();
}

void tipara::memoire()
{
    if (code_ < 0)
        return;
    // Only the fields the kind stores are asked about.
    storeDefinition();
}

void tipara::recallFormulas(std::int32_t n)
{
    DefinitionList& list = mainWindow().definitions();
    QStringList formulas;
    // Order matters: lisfiche(n) must succeed before list.record is read, and it is tried only for
    // n of 1 or more. If either test fails k is null and formulas stays empty.
    const KindFacts* k = n >= 1 && list.lisfiche(n) ? kindFacts(list.record.code) : nullptr;
    if (k && k->dialog == DefinitionDialog::Functions) {
        // Every formula whole, whether the record was made in space (three)
        // or in the plane (two).
        const QString text = list.record.text.trimmed();
        // Empty parts are kept so that each formula stays in its own field: "a][][c" gives a, an
        // empty second formula and c.
        const QStringList parts = k->layout == Layout::Single
                                      ? QStringList{text}
                                      : text.split(Separator, Qt::KeepEmptyParts);
        // Comes before the fields are filled, so that they are enabled and checked for the
        // record's kind.
        choose(k->menuIndex);
        for (int i = 0; i < 3 && i < parts.size(); ++i) {
            QString p = parts[i];
            const QString c = captionOf(*k, i);
            // A stored formula may begin with its caption, which is cut off; one without it is
            // taken whole.
            if (!c.isEmpty() && p.startsWith(c))
                p = p.mid(c.size());
            formulas << p;
        }
    }
    // Fields without a formula are cleared: a single-formula record empties the last two, and a
    // failed read or a record of another dialog empties all three.
    for (int i = 0; i < 3; ++i)
        checks_[i]->field()->setText(i < formulas.size() ? formulas[i] : QString());
}

} // namespace kal
