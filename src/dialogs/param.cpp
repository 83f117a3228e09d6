#include "dialogs/param.h"

#include "formula/formula.h"
#include "formula/number.h"
#include "services/history.h"
#include "services/prompts.h"
#include "plot/paramfile.h"
#include "plot/plotfields.h"
#include "plot/plotstate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

// The controls of the dialog and the plot-state fields they edit.
const PlotField& textField(int k)
{
    return *dialogField(DialogControl::Text, k);
}
const PlotField& checkBoxField(int k)
{
    return *dialogField(DialogControl::Check, k);
}

const char* const LoopCaptions[4] = {
    "Ordre a1 ,t1...t2   a2",
    "Ordre t1 ,a1..a2   t2",
    "les deux(treillis) même couleur",
    "les deux(treillis) 2 couleurs rouge et vert",
};

QString caption(int k)
{
    return textField(k).caption.toString();
}

// The field named as the user sees it, for the messages.
QString fieldName(int k)
{
    if (k < 10)
        return QStringLiteral("le champ à %1 de « %2 »")
            .arg(k % 2 ? QStringLiteral("droite") : QStringLiteral("gauche"), caption(k));
    return QStringLiteral("le champ « %1 »").arg(caption(k));
}

QString capitalised(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

param::param(WindowServices& mainWindow, QWidget* parent) : QDialog(parent), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("param"));
    setWindowTitle(QStringLiteral("CHOISISSEZ BIEN CE QUE VOUS DESIREZ"));
    // A tool window of the main window: above it, not above the desktop.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // "le bon choix": the bounds in pairs, then one field per row.
    auto* choice = new QGroupBox(QStringLiteral("le bon choix"), this);
    choice->setObjectName(QStringLiteral("fieldsFrame"));
    auto* grid = new QGridLayout(choice);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    for (int k = 0; k < FieldCount; ++k) {
        Text1_[k] = new QLineEdit(choice);
        Text1_[k]->setObjectName(QStringLiteral("Text1_%1").arg(k));
        Text1_[k]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-6.283184000")));
        Text1_[k]->installEventFilter(this);
        // The value as it will be read, beside the field.
        readouts_[k] = new QLabel(choice);
        readouts_[k]->setObjectName(QStringLiteral("readout_%1").arg(k));
        // Room for the longest value of the field's precision (or the
        // longest refusal), so that nothing is cut and the layout stays
        // still while the user types.
        readouts_[k]->setTextFormat(Qt::PlainText);
        const bool simple = textField(k).type == FieldType::Single;
        readouts_[k]->setMinimumWidth(std::max(
            fontMetrics().horizontalAdvance(simple ? QStringLiteral("= -1.1754944E-38")
                                                   : QStringLiteral("= -2.2250738585072014E-308")),
            fontMetrics().horizontalAdvance(QStringLiteral("✗ hors -32768..32767"))));
        connect(Text1_[k], &QLineEdit::textChanged, this, [this, k] { showReading(k); });
    }
    for (int i = 0; i < 19; ++i) {
        const int field = i < 5 ? 2 * i : i + 5;
        Label1_[i] = new QLabel(caption(field), choice);
        Label1_[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1_[i]->setBuddy(Text1_[field]);
    }
    for (int r = 0; r < 5; ++r) {
        grid->addWidget(Text1_[2 * r], r, 0);
        grid->addWidget(readouts_[2 * r], r, 1);
        grid->addWidget(Label1_[r], r, 2, Qt::AlignCenter);
        grid->addWidget(Text1_[2 * r + 1], r, 3);
        grid->addWidget(readouts_[2 * r + 1], r, 4);
    }
    for (int k = 10; k < FieldCount; ++k) {
        const int r = k - 5;
        grid->addWidget(Label1_[k - 5], r, 0, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(Text1_[k], r, 3);
        grid->addWidget(readouts_[k], r, 4);
    }
    grid->setRowStretch(FieldCount - 5, 1);

    // "les bons clics": the twelve drawing options.
    auto* clicks = new QGroupBox(QStringLiteral("les bons clics"), this);
    clicks->setObjectName(QStringLiteral("optionsFrame"));
    auto* column = new QVBoxLayout(clicks);
    column->setSpacing(2);
    for (int k = 0; k < BoxCount; ++k) {
        Check1_[k] = new QCheckBox(checkBoxField(k).caption.toString(), clicks);
        Check1_[k]->setObjectName(QStringLiteral("Check1_%1").arg(k));
        column->addWidget(Check1_[k]);
    }

    // The order of the double loops over a and t, and the moiré.
    auto* loopsBox = new QGroupBox(QStringLiteral("Pour les doubles-boucles a,...t..."), this);
    loopsBox->setObjectName(QStringLiteral("loopsFrame"));
    auto* column2 = new QVBoxLayout(loopsBox);
    column2->setSpacing(2);
    Option2_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(LoopCaptions[i]), loopsBox);
        b->setObjectName(QStringLiteral("Option2_%1").arg(i));
        Option2_->addButton(b, i);
        column2->addWidget(b);
    }
    Check2_ = new QCheckBox(dialogField(DialogControl::Moire)->caption.toString(), loopsBox);
    Check2_->setObjectName(QStringLiteral("Check2"));
    column2->addWidget(Check2_);

    // What happens after storing (not stored itself).
    Option1_ = new QButtonGroup(this);
    auto* after = new QVBoxLayout;
    const char* const nextSteps[2] = {"Retracer toutes les courbes en mémoire",
                                   "Effacer et tracer le repère choisi"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(nextSteps[i]), this);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        Option1_->addButton(b, i);
        after->addWidget(b);
    }

    Command2_ = new QPushButton(QStringLiteral("Mé&morisation et retour"), this);
    Command2_->setObjectName(QStringLiteral("Command2"));
    Command1_ = new QPushButton(QStringLiteral("&Retour sans mémorisation"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    // Enter moves between fields; it never presses a button.
    for (QPushButton* b : {Command1_, Command2_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(Command2_, &QPushButton::clicked, this,
            [this] { storeAndReturn(QStringLiteral("mem.log"), 0); });
    connect(Command1_, &QPushButton::clicked, this,
            [this] { storeAndReturn(QStringLiteral("memprovi.log"), 1); });

    // Enter in fields 0 to 8 moves to the next field shown.
    for (int k = 0; k < 9; ++k)
        connect(Text1_[k], &QLineEdit::returnPressed, this, [this, k] {
            for (int j = k + 1; j < FieldCount; ++j)
                if (!Text1_[j]->isHidden()) {
                    Text1_[j]->setFocus(Qt::TabFocusReason);
                    Text1_[j]->selectAll();
                    return;
                }
        });

    auto* droite = new QVBoxLayout;
    droite->addWidget(clicks);
    droite->addWidget(loopsBox);
    droite->addLayout(after);
    droite->addStretch(1);
    droite->addWidget(Command2_);
    droite->addWidget(Command1_);

    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->addWidget(choice, 1);
    mainLayout->addLayout(droite);
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);

    affreglage();
}

param* param::openDialog(WindowServices& mainWindow)
{
    auto* d = new param(mainWindow, mainWindow.dialogParent());
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    d->affreglage();
    d->show();
    d->raise();
    d->activateWindow();
    return d;
}

void param::affreglage()
{
    const PlotState& s = mainWindow_.state();
    for (int k = 0; k < FieldCount; ++k) {
        filled_[k] = parameterText(textField(k), textField(k).value(s));
        Text1_[k]->setText(filled_[k]);
        showReading(k);
    }
    for (int k = 0; k < BoxCount; ++k)
        Check1_[k]->setChecked(checkBoxField(k).value(s) != 0);
    Check2_->setChecked(s.Moirure);
    if (QAbstractButton* b = Option2_->button(s.OrdreBoucles))
        b->setChecked(true);
    Option1_->button(1)->setChecked(true);

    // The controls of the other mode are hidden (and the boxes disabled);
    // the labels of fields 10 to 23 follow their field, the separators of
    // the bounds stay.
    const bool inSpace = s.ModeEspace;
    for (int k = 0; k < FieldCount; ++k) {
        const bool shown = textField(k).shownIn(inSpace);
        Text1_[k]->setVisible(shown);
        readouts_[k]->setVisible(shown);
        if (k >= 10)
            Label1_[k - 5]->setVisible(shown);
    }
    for (int k = 0; k < BoxCount; ++k) {
        const bool shown = checkBoxField(k).shownIn(inSpace);
        Check1_[k]->setVisible(shown);
        Check1_[k]->setEnabled(shown);
    }
}

param::Reading param::readField(int k) const
{
    const PlotState& s = mainWindow_.state();
    const PlotField& f = textField(k);
    const QString text = Text1_[k]->text();
    // Unchanged: the variable keeps its exact value.
    const FieldReading l = text == filled_[k] ? checkFieldValue(f, f.value(s))
                                               : readFieldText(f, s, text);
    return {l.value, l.refusal, l.brief};
}

void param::showReading(int k)
{
    const Reading l = readField(k);
    QLabel* readBack = readouts_[k];
    QPalette pal = Text1_[k]->palette();
    if (l.value) {
        readBack->setText(QStringLiteral("= ") + shortestText(textField(k), *l.value));
        readBack->setToolTip(readBack->text());
        readBack->setStyleSheet({});
        pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    } else {
        readBack->setText(QStringLiteral("✗ ") + l.brief);
        readBack->setToolTip(l.refusal);
        readBack->setStyleSheet(QStringLiteral("color: #c00000;"));
        pal.setColor(QPalette::Base, QColor(255, 215, 215));
    }
    Text1_[k]->setPalette(pal);
}

// Returning true keeps the double click from QLineEdit, which would select a word. clear fires
// textChanged, so the readout is updated too.
bool param::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        for (QLineEdit* t : Text1_)
            if (watched == t) {
                t->clear();
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

void param::storeAndReturn(const QString& file, int selector)
{
    // Nothing changes under a trace that waits at a marked point.
    if (mainWindow_.busy())
        return;
    PlotState& s = mainWindow_.state();
    const bool inSpace = s.ModeEspace;

    // Every field shown must read before anything is stored; a hidden field
    // keeps its value.
    std::array<double, FieldCount> values{};
    for (int k = 0; k < FieldCount; ++k) {
        if (!textField(k).shownIn(inSpace))
            continue;
        const Reading l = readField(k);
        if (!l.value) {
            mainWindow_.prompts().message(
                this, QStringLiteral("%1 ne peut pas être enregistré : %2.\nRien n'a été changé.")
                          .arg(capitalised(fieldName(k)), l.refusal));
            Text1_[k]->setFocus(Qt::OtherFocusReason);
            Text1_[k]->selectAll();
            return;
        }
        values[k] = *l.value;
    }

    // One step of the history: the settings, the curve memory (the store
    // may clear the drawing) and the parameters file written.
    History::StepScope scope;
    scope.memory = true;
    scope.paramsFile = mainWindow_.DossierCourbes() + file;
    History::ExplicitStep step(mainWindow_.history(), scope);

    for (int k = 0; k < FieldCount; ++k)
        if (textField(k).shownIn(inSpace))
            textField(k).set(s, values[k]);
    for (int k = 0; k < BoxCount; ++k)
        checkBoxField(k).set(s, Check1_[k]->isChecked() ? 1 : 0);
    s.Moirure = Check2_->isChecked();
    for (int i = 0; i < 4; ++i)
        if (Option2_->button(i)->isChecked()) {
            s.OrdreBoucles = static_cast<std::uint8_t>(i);
            break;
        }

    QString error;
    const bool written = writeParameters(s, mainWindow_.DossierCourbes() + file, &error);
    const bool clearMemory = Option1_->checkedId() != 0;

    // The dialog goes first: the main window is free again for the redraw.
    WindowServices& mainWindow = mainWindow_;
    close();
    if (QWidget* f = mainWindow.dialogParent()) {
        f->raise();
        f->activateWindow();
    }
    if (clearMemory)
        mainWindow.vidage();
    if (written) {
        mainWindow.lecdebut(selector);
        step.finish(QStringLiteral("l'enregistrement des paramètres"));
        return;
    }
    // Nothing is read back from a file that was not written: the reload is
    // made from the values in memory.
    mainWindow.prompts().message(mainWindow.dialogParent(),
                                error + QStringLiteral("\nLes valeurs choisies restent en vigueur "
                                                        "jusqu'à la fin de la session."));
    s.defaultColours();
    mainWindow.setWindowBackground(s.CouleurFond);
    mainWindow.host().refreshRangesReadout();
    mainWindow.redraw({.clear = false, .view = true});
    step.finish(QStringLiteral("l'enregistrement des paramètres"));
}

} // namespace kal
