#include "dialogs/param.h"

#include "dialogs/colam.h"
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
const PlotField& champ(int k)
{
    return *dialogField(DialogControl::Text, k);
}
const PlotField& caseACocher(int k)
{
    return *dialogField(DialogControl::Check, k);
}

const char* const Boucles[4] = {
    "Ordre a1 ,t1...t2   a2",
    "Ordre t1 ,a1..a2   t2",
    "les deux(treillis) même couleur",
    "les deux(treillis) 2 couleurs rouge et vert",
};

QString libelle(int k)
{
    return champ(k).caption.toString();
}

// The field named as the user sees it, for the messages.
QString nomChamp(int k)
{
    if (k < 10)
        return QStringLiteral("le champ à %1 de « %2 »")
            .arg(k % 2 ? QStringLiteral("droite") : QStringLiteral("gauche"), libelle(k));
    return QStringLiteral("le champ « %1 »").arg(libelle(k));
}

QString majuscule(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

param::param(WindowServices& fenetre, QWidget* parent) : QDialog(parent), fenetre_(fenetre)
{
    setObjectName(QStringLiteral("param"));
    setWindowTitle(QStringLiteral("CHOISISSEZ BIEN CE QUE VOUS DESIREZ"));
    // A tool window of the main window: above it, not above the desktop.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // "le bon choix": the bounds in pairs, then one field per row.
    auto* choix = new QGroupBox(QStringLiteral("le bon choix"), this);
    choix->setObjectName(QStringLiteral("fieldsFrame"));
    auto* grille = new QGridLayout(choix);
    grille->setHorizontalSpacing(4);
    grille->setVerticalSpacing(2);
    for (int k = 0; k < NbChamps; ++k) {
        Text1_[k] = new QLineEdit(choix);
        Text1_[k]->setObjectName(QStringLiteral("Text1_%1").arg(k));
        Text1_[k]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-6.283184000")));
        Text1_[k]->installEventFilter(this);
        // The value as it will be read, beside the field.
        lu_[k] = new QLabel(choix);
        lu_[k]->setObjectName(QStringLiteral("readout_%1").arg(k));
        // Room for the longest value of the field's precision (or the
        // longest refusal), so that nothing is cut and the layout stays
        // still while the user types.
        lu_[k]->setTextFormat(Qt::PlainText);
        const bool simple = champ(k).type == FieldType::Single;
        lu_[k]->setMinimumWidth(std::max(
            fontMetrics().horizontalAdvance(simple ? QStringLiteral("= -1.1754944E-38")
                                                   : QStringLiteral("= -2.2250738585072014E-308")),
            fontMetrics().horizontalAdvance(QStringLiteral("✗ hors -32768..32767"))));
        connect(Text1_[k], &QLineEdit::textChanged, this, [this, k] { montreLecture(k); });
    }
    for (int i = 0; i < 19; ++i) {
        const int champ = i < 5 ? 2 * i : i + 5;
        Label1_[i] = new QLabel(libelle(champ), choix);
        Label1_[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1_[i]->setBuddy(Text1_[champ]);
    }
    for (int r = 0; r < 5; ++r) {
        grille->addWidget(Text1_[2 * r], r, 0);
        grille->addWidget(lu_[2 * r], r, 1);
        grille->addWidget(Label1_[r], r, 2, Qt::AlignCenter);
        grille->addWidget(Text1_[2 * r + 1], r, 3);
        grille->addWidget(lu_[2 * r + 1], r, 4);
    }
    for (int k = 10; k < NbChamps; ++k) {
        const int r = k - 5;
        grille->addWidget(Label1_[k - 5], r, 0, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
        grille->addWidget(Text1_[k], r, 3);
        grille->addWidget(lu_[k], r, 4);
    }
    grille->setRowStretch(NbChamps - 5, 1);

    // "les bons clics": the twelve drawing options.
    auto* clics = new QGroupBox(QStringLiteral("les bons clics"), this);
    clics->setObjectName(QStringLiteral("optionsFrame"));
    auto* colonne = new QVBoxLayout(clics);
    colonne->setSpacing(2);
    for (int k = 0; k < NbCases; ++k) {
        Check1_[k] = new QCheckBox(caseACocher(k).caption.toString(), clics);
        Check1_[k]->setObjectName(QStringLiteral("Check1_%1").arg(k));
        colonne->addWidget(Check1_[k]);
    }

    // The order of the double loops over a and t, and the moiré.
    auto* doubles = new QGroupBox(QStringLiteral("Pour les doubles-boucles a,...t..."), this);
    doubles->setObjectName(QStringLiteral("loopsFrame"));
    auto* colonne2 = new QVBoxLayout(doubles);
    colonne2->setSpacing(2);
    Option2_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(Boucles[i]), doubles);
        b->setObjectName(QStringLiteral("Option2_%1").arg(i));
        Option2_->addButton(b, i);
        colonne2->addWidget(b);
    }
    Check2_ = new QCheckBox(dialogField(DialogControl::Moire)->caption.toString(), doubles);
    Check2_->setObjectName(QStringLiteral("Check2"));
    colonne2->addWidget(Check2_);

    // What happens after storing (not stored itself).
    Option1_ = new QButtonGroup(this);
    auto* apres = new QVBoxLayout;
    const char* const suites[2] = {"Retracer toutes les courbes en mémoire",
                                   "Effacer et tracer le repère choisi"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(suites[i]), this);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        Option1_->addButton(b, i);
        apres->addWidget(b);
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
            [this] { retour(QStringLiteral("mem.log"), 0); });
    connect(Command1_, &QPushButton::clicked, this,
            [this] { retour(QStringLiteral("memprovi.log"), 1); });

    // Enter in fields 0 to 8 moves to the next field shown.
    for (int k = 0; k < 9; ++k)
        connect(Text1_[k], &QLineEdit::returnPressed, this, [this, k] {
            for (int j = k + 1; j < NbChamps; ++j)
                if (!Text1_[j]->isHidden()) {
                    Text1_[j]->setFocus(Qt::TabFocusReason);
                    Text1_[j]->selectAll();
                    return;
                }
        });

    auto* droite = new QVBoxLayout;
    droite->addWidget(clics);
    droite->addWidget(doubles);
    droite->addLayout(apres);
    droite->addStretch(1);
    droite->addWidget(Command2_);
    droite->addWidget(Command1_);

    auto* principal = new QHBoxLayout(this);
    principal->addWidget(choix, 1);
    principal->addLayout(droite);
    principal->setSizeConstraint(QLayout::SetFixedSize);

    affreglage();
}

param* param::ouvre(WindowServices& fenetre)
{
    auto* d = new param(fenetre, fenetre.fenetre());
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
    const PlotState& s = fenetre_.state();
    for (int k = 0; k < NbChamps; ++k) {
        rempli_[k] = parameterText(champ(k), champ(k).value(s));
        Text1_[k]->setText(rempli_[k]);
        montreLecture(k);
    }
    for (int k = 0; k < NbCases; ++k)
        Check1_[k]->setChecked(caseACocher(k).value(s) != 0);
    Check2_->setChecked(s.Moirure);
    if (QAbstractButton* b = Option2_->button(s.OrdreBoucles))
        b->setChecked(true);
    Option1_->button(1)->setChecked(true);

    // The controls of the other mode are hidden (and the boxes disabled);
    // the labels of fields 10 to 23 follow their field, the separators of
    // the bounds stay.
    const bool espace = s.ModeEspace;
    for (int k = 0; k < NbChamps; ++k) {
        const bool montre = champ(k).shownIn(espace);
        Text1_[k]->setVisible(montre);
        lu_[k]->setVisible(montre);
        if (k >= 10)
            Label1_[k - 5]->setVisible(montre);
    }
    for (int k = 0; k < NbCases; ++k) {
        const bool montre = caseACocher(k).shownIn(espace);
        Check1_[k]->setVisible(montre);
        Check1_[k]->setEnabled(montre);
    }
}

param::Lecture param::lis(int k) const
{
    const PlotState& s = fenetre_.state();
    const PlotField& f = champ(k);
    const QString texte = Text1_[k]->text();
    // Unchanged: the variable keeps its exact value.
    const FieldReading l = texte == rempli_[k] ? checkFieldValue(f, f.value(s))
                                               : readFieldText(f, s, texte);
    return {l.value, l.refusal, l.brief};
}

void param::montreLecture(int k)
{
    const Lecture l = lis(k);
    QLabel* lu = lu_[k];
    QPalette pal = Text1_[k]->palette();
    if (l.valeur) {
        lu->setText(QStringLiteral("= ") + shortestText(champ(k), *l.valeur));
        lu->setToolTip(lu->text());
        lu->setStyleSheet({});
        pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    } else {
        lu->setText(QStringLiteral("✗ ") + l.court);
        lu->setToolTip(l.refus);
        lu->setStyleSheet(QStringLiteral("color: #c00000;"));
        pal.setColor(QPalette::Base, QColor(255, 215, 215));
    }
    Text1_[k]->setPalette(pal);
}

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

void param::retour(const QString& fichier, int selecteur)
{
    // Nothing changes under a trace that waits at a marked point.
    if (fenetre_.occupe())
        return;
    PlotState& s = fenetre_.state();
    const bool espace = s.ModeEspace;

    // Every field shown must read before anything is stored; a hidden field
    // keeps its value.
    std::array<double, NbChamps> valeurs{};
    for (int k = 0; k < NbChamps; ++k) {
        if (!champ(k).shownIn(espace))
            continue;
        const Lecture l = lis(k);
        if (!l.valeur) {
            fenetre_.dialogues().message(
                this, QStringLiteral("%1 ne peut pas être enregistré : %2.\nRien n'a été changé.")
                          .arg(majuscule(nomChamp(k)), l.refus));
            Text1_[k]->setFocus(Qt::OtherFocusReason);
            Text1_[k]->selectAll();
            return;
        }
        valeurs[k] = *l.valeur;
    }

    // One step of the history: the settings, the curve memory (the store
    // may clear the drawing) and the parameters file written.
    History::Portee portee;
    portee.memoire = true;
    portee.fichierParametres = fenetre_.DossierCourbes() + fichier;
    History::Etape etape(fenetre_.historique(), portee);

    for (int k = 0; k < NbChamps; ++k)
        if (champ(k).shownIn(espace))
            champ(k).set(s, valeurs[k]);
    for (int k = 0; k < NbCases; ++k)
        caseACocher(k).set(s, Check1_[k]->isChecked() ? 1 : 0);
    s.Moirure = Check2_->isChecked();
    for (int i = 0; i < 4; ++i)
        if (Option2_->button(i)->isChecked()) {
            s.OrdreBoucles = static_cast<std::uint8_t>(i);
            break;
        }

    QString erreur;
    const bool ecrit = ecritParametres(s, fenetre_.DossierCourbes() + fichier, &erreur);
    const bool vider = Option1_->checkedId() != 0;

    // The dialog goes first: the main window is free again for the redraw.
    WindowServices& fenetre = fenetre_;
    close();
    if (QWidget* f = fenetre.fenetre()) {
        f->raise();
        f->activateWindow();
    }
    if (vider)
        fenetre.vidage();
    if (ecrit) {
        fenetre.lecdebut(selecteur);
        etape.termine(QStringLiteral("l'enregistrement des paramètres"));
        return;
    }
    // Nothing is read back from a file that was not written: the reload is
    // made from the values in memory.
    fenetre.dialogues().message(fenetre.fenetre(),
                                erreur + QStringLiteral("\nLes valeurs choisies restent en vigueur "
                                                        "jusqu'à la fin de la session."));
    s.defaultColours();
    fenetre.setWindowBackground(s.CouleurFond);
    fenetre.host().refreshRangesReadout();
    fenetre.redraw({.clear = false, .view = true});
    etape.termine(QStringLiteral("l'enregistrement des paramètres"));
}

SettingsDialogs::SettingsDialogs(WindowServices& fenetre) : fenetre_(fenetre)
{
    fenetre_.setCommand(QStringLiteral("mnupara_0"), [this] { param::ouvre(fenetre_); });
    fenetre_.setCommand(QStringLiteral("mnupara_1"), [this] {
        if (!colam_)
            colam_ = new colam(fenetre_, fenetre_.fenetre());
        colam_->ouvre();
    });
}

} // namespace kal
