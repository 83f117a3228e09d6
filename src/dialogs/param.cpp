#include "dialogs/param.h"

#include "dialogs/colam.h"
#include "formula/formula.h"
#include "mainwindow/prompts.h"
#include "plot/paramfile.h"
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

#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

namespace kal {

namespace {

using Variable =
    std::variant<double PlotState::*, float PlotState::*, std::int16_t PlotState::*>;

struct Champ {
    // Fields 0 to 9: the separator between the two bounds; then the label.
    const char* libelle;
    Variable variable;
    // What a lone letter reads as; null: 0 (the second parameter a has no
    // value of its own between traces).
    double PlotState::*repli;
    bool plan;   // shown in the plane (always shown in space)
    bool nonNul; // a step or a number of computations: 0 is refused
};

const Champ Champs[param::NbChamps] = {
    {"<x<", &PlotState::Xmin, &PlotState::PointX, true, false},
    {"<x<", &PlotState::Xmax, &PlotState::PointX, true, false},
    {"<y<", &PlotState::Ymin, &PlotState::PointY, true, false},
    {"<y<", &PlotState::Ymax, &PlotState::PointY, true, false},
    {"<z<", &PlotState::Zmin, &PlotState::PointZ, false, false},
    {"<z<", &PlotState::Zmax, &PlotState::PointZ, false, false},
    {"<t<", &PlotState::Tmin, &PlotState::ParamT, true, false},
    {"<t<", &PlotState::Tmax, &PlotState::ParamT, true, false},
    {"<a<", &PlotState::Amin, nullptr, true, false},
    {"<a<", &PlotState::Amax, nullptr, true, false},
    {"pas de t", &PlotState::PasT, &PlotState::ParamT, true, true},
    {"pas de a", &PlotState::PasA, nullptr, true, true},
    {"nbr cal x", &PlotState::NbrCalX, nullptr, true, true},
    {"nbr cal y", &PlotState::NbrCalY, nullptr, true, true},
    {"nbr cal z", &PlotState::NbrCalZ, nullptr, false, true},
    {"Xviseur", &PlotState::Xviseur, &PlotState::PointX, false, false},
    {"Yviseur", &PlotState::Yviseur, &PlotState::PointY, false, false},
    {"Zviseur", &PlotState::Zviseur, &PlotState::PointZ, false, false},
    {"Pas Rota", &PlotState::PasRota, &PlotState::PointZ, false, false},
    {"Xdirection", &PlotState::Xdirection, &PlotState::PointX, false, false},
    {"Ydirection", &PlotState::Ydirection, &PlotState::PointY, false, false},
    {"Zdirection", &PlotState::Zdirection, &PlotState::PointZ, false, false},
    {"Rotadir", &PlotState::Rotadir, &PlotState::PointZ, true, false},
    {"Pause en millisecondes", &PlotState::Pause, &PlotState::PointZ, true, false},
};

enum class Montre { Toujours, PlanSeul, EspaceSeul };

struct Case {
    const char* libelle;
    Flag PlotState::*variable;
    Montre montre;
};

const Case Cases[param::NbCases] = {
    {"Repère Orthonormé", &PlotState::RepereOrthonorme, Montre::PlanSeul},
    {"Tracé continu(...pointillés..)", &PlotState::TraceContinu, Montre::Toujours},
    {"Proj/xOy", &PlotState::ProjXOy, Montre::EspaceSeul},
    {"Proj/xOz", &PlotState::ProjXOz, Montre::EspaceSeul},
    {"Proj/yOz", &PlotState::ProjYOz, Montre::EspaceSeul},
    {"Proj/ (Ox)", &PlotState::ProjOx, Montre::Toujours},
    {"Proj/(Oy)", &PlotState::ProjOy, Montre::Toujours},
    {"Proj/(Oz)", &PlotState::ProjOz, Montre::EspaceSeul},
    {"Axes Visibles", &PlotState::AxesVisibles, Montre::Toujours},
    {"Avec Rayon(si f pol)", &PlotState::AvecRayon, Montre::Toujours},
    {"Fond blanc,axes noirs", &PlotState::FondBlanc, Montre::Toujours},
    {"Avec segment tangeant", &PlotState::SegmentTangent, Montre::Toujours},
};

const char* const Boucles[4] = {
    "Ordre a1 ,t1...t2   a2",
    "Ordre t1 ,a1..a2   t2",
    "les deux(treillis) même couleur",
    "les deux(treillis) 2 couleurs rouge et vert",
};

// A number in the form the reader reads back and the parameters file holds:
// "." decimals, at most `chiffres` significant digits, exponent form for very
// large or very small magnitudes ("1E-05", "1.5E+20").
template <typename T>
QString texteNombre(T v, int chiffres)
{
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, chiffres);
    QString s = QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf));
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
}

QString texteVariable(const PlotState& s, const Variable& v)
{
    if (auto d = std::get_if<double PlotState::*>(&v))
        return texteNombre(s.**d, 15);
    if (auto f = std::get_if<float PlotState::*>(&v))
        return texteNombre(s.**f, 7);
    return QString::number(s.*std::get<std::int16_t PlotState::*>(v));
}

double valeurVariable(const PlotState& s, const Variable& v)
{
    if (auto d = std::get_if<double PlotState::*>(&v))
        return s.**d;
    if (auto f = std::get_if<float PlotState::*>(&v))
        return s.**f;
    return s.*std::get<std::int16_t PlotState::*>(v);
}

// The field named as the user sees it, for the messages.
QString nomChamp(int k)
{
    const QString libelle = QString::fromUtf8(Champs[k].libelle);
    if (k < 10)
        return QStringLiteral("le champ à %1 de « %2 »")
            .arg(k % 2 ? QStringLiteral("droite") : QStringLiteral("gauche"), libelle);
    return QStringLiteral("le champ « %1 »").arg(libelle);
}

QString majuscule(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

bool visible(int k, bool espace) { return espace || Champs[k].plan; }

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
        lu_[k]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("= -6.283184000")));
        connect(Text1_[k], &QLineEdit::textChanged, this, [this, k] { montreLecture(k); });
    }
    for (int i = 0; i < 19; ++i) {
        const int champ = i < 5 ? 2 * i : i + 5;
        Label1_[i] = new QLabel(QString::fromUtf8(Champs[champ].libelle), choix);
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
        Check1_[k] = new QCheckBox(QString::fromUtf8(Cases[k].libelle), clics);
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
    Check2_ = new QCheckBox(QStringLiteral("Avec moirure(15coul)"), doubles);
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
        rempli_[k] = texteVariable(s, Champs[k].variable);
        Text1_[k]->setText(rempli_[k]);
        montreLecture(k);
    }
    for (int k = 0; k < NbCases; ++k)
        Check1_[k]->setChecked(s.*Cases[k].variable != 0);
    Check2_->setChecked(s.Moirure);
    if (QAbstractButton* b = Option2_->button(s.OrdreBoucles))
        b->setChecked(true);
    Option1_->button(1)->setChecked(true);

    const bool espace = s.ModeEspace;
    for (int k = 0; k < NbChamps; ++k) {
        Text1_[k]->setVisible(visible(k, espace));
        lu_[k]->setVisible(visible(k, espace));
    }
    for (int i = 9; i <= 16; ++i)
        Label1_[i]->setVisible(espace);
    for (int k = 0; k < NbCases; ++k) {
        const Montre m = Cases[k].montre;
        if (m == Montre::Toujours)
            continue;
        const bool montre = m == Montre::PlanSeul ? s.ModePlan : espace;
        Check1_[k]->setVisible(montre);
        if (m == Montre::PlanSeul)
            Check1_[k]->setEnabled(montre);
    }
}

param::Lecture param::lis(int k) const
{
    const PlotState& s = fenetre_.state();
    const Champ& c = Champs[k];
    const QString texte = Text1_[k]->text();
    double v = 0;
    if (texte == rempli_[k]) {
        // Unchanged: the variable keeps its exact value.
        v = valeurVariable(s, c.variable);
    } else {
        FormulaError e;
        const auto lu = lisnombre(texte, c.repli ? s.*c.repli : 0.0, &e);
        if (!lu)
            return {std::nullopt, e.message()};
        v = *lu;
    }
    if (std::holds_alternative<float PlotState::*>(c.variable)) {
        v = static_cast<float>(v);
        if (!std::isfinite(v))
            return {std::nullopt, QStringLiteral("trop grand")};
    } else if (std::holds_alternative<std::int16_t PlotState::*>(c.variable)) {
        v = std::nearbyint(v);
        if (!(v >= std::numeric_limits<std::int16_t>::min()
              && v <= std::numeric_limits<std::int16_t>::max()))
            return {std::nullopt, QStringLiteral("entre -32768 et 32767")};
    }
    if (!std::isfinite(v))
        return {std::nullopt, QStringLiteral("trop grand")};
    if (c.nonNul && v == 0)
        return {std::nullopt, QStringLiteral("0 est refusé")};
    return {v, {}};
}

void param::montreLecture(int k)
{
    const Lecture l = lis(k);
    QLabel* lu = lu_[k];
    QPalette pal = Text1_[k]->palette();
    if (l.valeur) {
        const Variable& v = Champs[k].variable;
        QString t;
        if (std::holds_alternative<double PlotState::*>(v))
            t = texteNombre(*l.valeur, 15);
        else if (std::holds_alternative<float PlotState::*>(v))
            t = texteNombre(static_cast<float>(*l.valeur), 7);
        else
            t = QString::number(static_cast<int>(*l.valeur));
        lu->setText(QStringLiteral("= ") + t);
        lu->setToolTip({});
        lu->setStyleSheet({});
        pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    } else {
        lu->setText(QStringLiteral("✗ ") + l.refus);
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
    PlotState& s = fenetre_.state();
    const bool espace = s.ModeEspace;

    // Every field shown must read before anything is stored; a hidden field
    // keeps its value.
    std::array<double, NbChamps> valeurs{};
    for (int k = 0; k < NbChamps; ++k) {
        if (!visible(k, espace))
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

    for (int k = 0; k < NbChamps; ++k) {
        if (!visible(k, espace))
            continue;
        const Variable& v = Champs[k].variable;
        if (auto d = std::get_if<double PlotState::*>(&v))
            s.**d = valeurs[k];
        else if (auto f = std::get_if<float PlotState::*>(&v))
            s.**f = static_cast<float>(valeurs[k]);
        else
            s.*std::get<std::int16_t PlotState::*>(v) = static_cast<std::int16_t>(valeurs[k]);
    }
    for (int k = 0; k < NbCases; ++k)
        s.*Cases[k].variable = Check1_[k]->isChecked() ? 1 : 0;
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
        return;
    }
    // Nothing is read back from a file that was not written: the reload is
    // made from the values in memory.
    fenetre.dialogues().message(fenetre.fenetre(),
                                erreur + QStringLiteral("\nLes valeurs choisies restent en vigueur "
                                                        "jusqu'à la fin de la session."));
    s.couleursParDefaut();
    fenetre.setFondFenetre(s.CouleurFond);
    fenetre.host().refreshRangesReadout();
    fenetre.redraw({.clear = false, .view = true});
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
