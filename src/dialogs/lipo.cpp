#include "dialogs/lipo.h"

#include "definitions/kinds.h"
#include "definitions/listfile.h"
#include "formula/formula.h"
#include "services/windowservices.h"
#include "plot/openlist.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kal {

namespace {

QString textePoint(const QString& tape)
{
    return composeText(kindFacts(Genre::Point), {tape}, true);
}

// "[A(1,2,3)]" of "Point:[A(1,2,3)]": the whole bracketed point.
QString partiePoint(const QString& texte)
{
    const QString t = texte.trimmed();
    const qsizetype p = t.indexOf(QStringLiteral(":["));
    return p < 0 ? t : t.mid(p + 1);
}

} // namespace

lipo::lipo(FenetrePrincipale& fenetre)
    : FenetreDialogue(fenetre, QStringLiteral("lipo"), QStringLiteral("Points en mémoire"))
{
    auto* racine = new QHBoxLayout(this);
    auto* gauche = new QVBoxLayout;
    racine->addLayout(gauche, 1);

    list1_ = new RecordListView(fenetre.liste(), this);
    list1_->setObjectName(QStringLiteral("List1"));
    list1_->setSelectionMode(QAbstractItemView::MultiSelection);
    list1_->setFont(fixedPitchFont());
    gauche->addWidget(list1_, 1);

    auto* frame1 = new QGroupBox(QStringLiteral("Création de M(x,y,z)"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* grille = new QGridLayout(frame1);
    text1_ = new QLineEdit(frame1);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->installEventFilter(this);
    auto* command5 = new QPushButton(QStringLiteral("Je &crée le point"), frame1);
    command5->setObjectName(QStringLiteral("Command5"));
    auto* verdict = new QLabel(frame1);
    const bool espace = etat().ModeEspace;
    verif_ = new ChampVerifie(text1_, verdict,
                              [espace](const QString& t) { return checkPoint(t, espace); }, this);
    grille->addWidget(text1_, 0, 0);
    grille->addWidget(command5, 0, 1);
    grille->addWidget(verdict, 1, 0, 1, 2);
    gauche->addWidget(frame1);
    connect(command5, &QPushButton::clicked, this, &lipo::memoirepoint);
    connect(text1_, &QLineEdit::returnPressed, this, &lipo::memoirepoint);
    connect(text1_, &QLineEdit::textChanged, this,
            [this] { apercu_->demande(codeOf(Genre::Point), textePoint(text1_->text())); });

    auto* boutons = new QHBoxLayout;
    const auto bouton = [&](const char* nom, const QString& texte) {
        auto* b = new QPushButton(texte, this);
        b->setObjectName(QString::fromLatin1(nom));
        boutons->addWidget(b);
        return b;
    };
    connect(bouton("Command1", QStringLiteral("&Je place le(s) point(s)")), &QPushButton::clicked,
            this, &lipo::placePoints);
    connect(bouton("Command2", QStringLiteral("Je &place et relie 2 points")),
            &QPushButton::clicked, this, &lipo::relieDeux);
    connect(bouton("Command4", QStringLiteral("Je &blanchis")), &QPushButton::clicked,
            list1_, &QAbstractItemView::clearSelection);
    connect(bouton("Command3", QStringLiteral("&Retour")), &QPushButton::clicked, this,
            &QWidget::close);
    gauche->addLayout(boutons);

    apercu_ = new Apercu(fenetre, this);
    racine->addWidget(apercu_, 0, Qt::AlignTop);
    resize(1000, 480);

    charge();
    apercu_->demande(codeOf(Genre::Point), QString());
}

bool lipo::eventFilter(QObject* o, QEvent* e)
{
    if (o == text1_ && e->type() == QEvent::MouseButtonDblClick) {
        text1_->clear();
        return true;
    }
    return FenetreDialogue::eventFilter(o, e);
}

QWidget* lipo::firstField() const
{
    return text1_;
}

void lipo::charge()
{
    DefinitionList& liste = fenetre().liste();
    QString err;
    if (!ouvreliste(etat(), liste, liste.path(), &err))
        message(err);
    // Only the kind codes are read here: the lines are read as they are shown.
    list1_->lines()->showRecords(liste.recordsWithCode(codeOf(Genre::Point)),
                                 [](int, std::int32_t n, const ListRecord& r) {
                                     return ligneListe(n, r);
                                 });
    if (list1_->lines()->rowCount() > 0)
        list1_->setCurrentRow(0);
}

QList<int> lipo::selection() const
{
    QList<int> numeros;
    for (const int row : list1_->selectedRowsInOrder())
        numeros << list1_->lines()->recordAt(row);
    return numeros;
}

void lipo::memoirepoint()
{
    if (etat().traceRunning)
        return;
    if (text1_->text().trimmed().isEmpty()) {
        message(QStringLiteral("Tapez d'abord le point, par exemple A(1,2,3) : un point vide "
                               "n'est pas enregistré."));
        return;
    }
    const QString t = textePoint(text1_->text());
    const Verdict v = checkTextField(t);
    if (!v.ok) {
        message(v.raison + QStringLiteral("\nLe point n'est pas enregistré."));
        return;
    }
    if (!accepteMalgreVerdicts({verif_}))
        return;
    DefinitionList& liste = fenetre().liste();
    QString err;
    if (!ouvreliste(etat(), liste, liste.path(), &err)) {
        message(err);
        return;
    }
    // The whole texts are compared: a long name is found like a short one.
    for (int i = 0; i < list1_->lines()->rowCount(); ++i) {
        const std::int32_t n = list1_->lines()->recordAt(i);
        const auto r = liste.readRecord(n);
        if (r && r->text.trimmed() == t) {
            message(QStringLiteral("Le point %1 existe déjà (fiche %2) : il n'est pas enregistré "
                                   "une seconde fois.")
                        .arg(t)
                        .arg(n));
            return;
        }
    }
    liste.videfiche();
    liste.record.code = codeOf(Genre::Point);
    liste.record.setText(t);
    if (!liste.ecritfiche(liste.NbFiches() + 1, &err))
        message(err);
    charge();
}

void lipo::placePoints()
{
    PlotState& s = etat();
    if (s.traceRunning)
        return;
    s.Support = &fenetre().dessin();
    const QList<int> numeros = selection();
    {
        BusyGuard occupe(fenetre().hote());
        int r = s.NbRangs;
        for (const int n : numeros) {
            ++r;
            s.NumCourbe = n;
            double numero = n;
            tracecourbe(s, fenetre().hote(), fenetre().liste(), numero, 0, 1, r, *s.Support,
                        nullptr, fenetre().memoire());
        }
    }
    fenetre().montreDessin();
}

void lipo::relieDeux()
{
    const QList<int> numeros = selection();
    if (numeros.size() != 2) {
        message(QStringLiteral("VOUS DEVEZ CHOISIR 2 POINTS EXACTEMENT"));
        return;
    }
    DefinitionList& liste = fenetre().liste();
    QString s = QStringLiteral("Segment:");
    for (const int n : numeros) {
        if (!liste.lisfiche(n)) {
            message(QStringLiteral("La fiche %1 de la liste ne peut pas être lue.").arg(n));
            return;
        }
        s += partiePoint(liste.record.text);
    }
    relie(s);
}

void lipo::relie(const QString& texte)
{
    PlotState& s = etat();
    if (s.traceRunning)
        return;
    const Verdict v = checkTextField(texte.trimmed());
    if (!v.ok) {
        message(v.raison + QStringLiteral("\nLe segment n'est pas enregistré."));
        return;
    }
    DefinitionList& liste = fenetre().liste();
    QString err;
    if (!ouvreliste(s, liste, liste.path(), &err)) {
        message(err);
        return;
    }
    std::int32_t n = 0;
    for (std::int32_t i = 1; i <= liste.NbFiches() && n == 0; ++i)
        if (liste.lisfiche(i) && liste.record.text.trimmed() == texte.trimmed())
            n = i;
    if (n == 0) {
        liste.videfiche();
        liste.record.code = codeOf(Genre::Segment);
        liste.record.setText(texte.trimmed());
        n = liste.NbFiches() + 1;
        if (!liste.ecritfiche(n, &err)) {
            message(err);
            return;
        }
    }
    fenetre().afmenu();
    s.Support = &fenetre().dessin();
    s.NumCourbe = n;
    {
        BusyGuard occupe(fenetre().hote());
        double numero = n;
        tracecourbe(s, fenetre().hote(), liste, numero, 0, 1, s.NbRangs + 1, *s.Support, nullptr,
                    fenetre().memoire());
    }
    fenetre().montreDessin();
}

} // namespace kal
