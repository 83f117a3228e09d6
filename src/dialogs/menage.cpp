#include "dialogs/menage.h"

#include "definitions/listfile.h"
#include "definitions/safefile.h"
#include "services/history.h"
#include "services/windowservices.h"
#include "plot/format.h"
#include "plot/host.h"
#include "plot/openlist.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kal {

void renumerote(PlotState& s, const std::vector<std::int32_t>& nouveau, std::int32_t nbFiches)
{
    const auto numeroDe = [&](double ancien) -> std::int32_t {
        if (!(ancien >= 1) || ancien >= double(nouveau.size()))
            return 0;
        return nouveau[std::size_t(std::llround(ancien))];
    };
    std::vector<MemRow> rangs(1, s.MemCourbes.empty() ? MemRow{} : s.MemCourbes[0]);
    for (int r = 1; r <= s.NbRangs && std::size_t(r) < s.MemCourbes.size(); ++r) {
        MemRow rang = s.MemCourbes[std::size_t(r)];
        const std::int32_t n = numeroDe(rang[MemCol::Number]);
        if (n == 0)
            continue;
        rang[MemCol::Number] = n;
        rangs.push_back(rang);
    }
    s.NbRangs = std::int16_t(rangs.size() - 1);
    if (rangs.size() < 2)
        rangs.resize(2, MemRow{});
    s.MemCourbes = std::move(rangs);

    std::vector<std::uint8_t> deja(std::size_t(std::max(0, nbFiches)) + 1, 0);
    for (std::size_t i = 1; i < s.DejaTrace.size() && i < nouveau.size(); ++i)
        if (const std::int32_t n = nouveau[i]; n >= 1 && n <= nbFiches)
            deja[std::size_t(n)] = s.DejaTrace[i];
    s.DejaTrace = std::move(deja);
    if (s.RangCourant > s.NbRangs)
        s.RangCourant = s.NbRangs;
}

menage::menage(FenetrePrincipale& fenetre)
    : FenetreDialogue(fenetre, QStringLiteral("menage"),
                      QStringLiteral("Suppression des courbes indésirables"))
{
    auto* racine = new QVBoxLayout(this);
    list2_ = addDefinitionList(fenetre, this, racine, PickLineCaption);
    // The caption asks to highlight the lines: a highlighted line is ticked,
    // highlighted again it is unticked, and the ticks show the highlight.
    list2_->setSelectionMode(QAbstractItemView::MultiSelection);
    // The tick follows the highlight, not a click on the box alone.
    list2_->lines()->setTicks(true, false);
    connect(list2_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& on, const QItemSelection& off) {
                if (synchro_)
                    return;
                synchro_ = true;
                for (const QItemSelectionRange& r : off)
                    list2_->lines()->setTicked(r.top(), r.bottom(), false);
                for (const QItemSelectionRange& r : on)
                    list2_->lines()->setTicked(r.top(), r.bottom(), true);
                synchro_ = false;
                majConsigne();
            });
    connect(list2_->lines(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                if (synchro_ || !roles.contains(Qt::CheckStateRole))
                    return;
                synchro_ = true;
                RecordListModel* m = list2_->lines();
                for (int row = std::max(1, first.row()); row <= last.row(); ++row)
                    list2_->selectionModel()->select(m->index(row),
                                                     m->ticked(row) ? QItemSelectionModel::Select
                                                                    : QItemSelectionModel::Deselect);
                synchro_ = false;
                majConsigne();
            });

    auto* bas = new QHBoxLayout;
    const auto bouton = [&](const char* nom, const QString& texte) {
        auto* b = new QPushButton(texte, this);
        b->setObjectName(QString::fromLatin1(nom));
        bas->addWidget(b);
        return b;
    };
    connect(bouton("Command1", QStringLiteral("J'ELIMINE")), &QPushButton::clicked, this,
            &menage::elimine);
    connect(bouton("Command3", QStringLiteral("JE REDUIS LE FICHIER")), &QPushButton::clicked,
            this, [this] { reduction(); });
    connect(bouton("Command2", QStringLiteral("RETOUR")), &QPushButton::clicked, this,
            &QWidget::close);
    consigne_ = new QLabel(this);
    consigne_->setObjectName(QStringLiteral("Consigne"));
    bas->addWidget(consigne_);
    bas->addStretch();
    racine->addLayout(bas);
    resize(900, 480);
    remplit();
}

void menage::remplit()
{
    synchro_ = true;
    // The title line is never removed: it cannot be highlighted. Every
    // record line comes back unticked.
    chargeliste(list2_, false);
    synchro_ = false;
}

QList<std::int32_t> menage::cochees() const
{
    QList<std::int32_t> n;
    for (const int row : list2_->lines()->tickedRows())
        n << list2_->lines()->recordAt(row);
    return n;
}

void menage::majConsigne()
{
    if (!cochees().isEmpty())
        consigne_->clear();
}

void menage::elimine()
{
    // The ticked records go with the compaction itself: a compaction that
    // fails leaves the list exactly as it was.
    const QList<std::int32_t> n = cochees();
    const QSet<std::int32_t> retires(n.begin(), n.end());
    // Nothing ticked: the list is only compacted, and the window says how
    // records are chosen.
    const bool aucune = retires.isEmpty();
    reduction(retires);
    consigne_->setText(aucune ? QStringLiteral("cochez les fiches à supprimer") : QString());
}

bool menage::reduction(const QSet<std::int32_t>& retires)
{
    PlotState& s = etat();
    if (s.traceRunning)
        return false;
    DefinitionList& liste = fenetre().liste();
    const QString chemin = liste.path();
    const QString nom = QDir::toNativeSeparators(chemin);
    QString err;
    if (!ouvreliste(s, liste, chemin, &err)) {
        message(err);
        return false;
    }
    if (liste.readOnly()) {
        message(liste.readOnlyReason() + QStringLiteral(" Elle n'est pas compactée."));
        return false;
    }

    BusyGuard occupe(fenetre().hote());
    // One step of the history: the whole list and the curve memory whose
    // record numbers follow it.
    History::Portee portee;
    portee.liste = true;
    History::Etape etape(fenetre().historique(), portee);
    const std::int32_t avant = liste.NbFiches();
    std::vector<std::int32_t> nouveau(std::size_t(avant) + 1, 0);
    QByteArray octets;
    std::int32_t n = 0;
    for (std::int32_t i = 1; i <= avant; ++i) {
        if (!liste.lisfiche(i)) {
            message(QStringLiteral("La fiche %1 de la liste %2 ne peut pas être lue : la liste "
                                   "n'est pas compactée.")
                        .arg(i)
                        .arg(nom));
            return false;
        }
        const bool vide = liste.record.code <= 0 && liste.record.text.trimmed().isEmpty();
        if (vide || retires.contains(i))
            continue;
        nouveau[std::size_t(i)] = ++n;
        octets += liste.record.toBytes();
    }

    // The compacted list is written whole into a temporary file of the
    // program's own, ".kalimbre-<pid>-<random>-LIBI.lcs.tmp", beside the file
    // the list is (beside the file a symbolic link names, on its disk),
    // synced, and only then renamed over it: at every step before, the list
    // is whole, and no file of the user's is ever taken for the temporary.
    AtomicWriter w(chemin);
    w.setTemporaryLabel(QStringLiteral("LIBI.lcs"));
    const QString echec = QStringLiteral("La liste %1 n'a pas été compactée : %2\nElle est "
                                         "gardée telle qu'elle était.");
    const auto provisoire = [&w] {
        return QDir::toNativeSeparators(w.temporaryPath().isEmpty()
                                            ? QStringLiteral("LIBI.lcs")
                                            : w.temporaryPath());
    };
    if (!w.open(&err)) {
        message(echec.arg(nom, w.writeProtected()
                                   ? err
                                   : QStringLiteral("le fichier temporaire %1 n'a pas pu être "
                                                    "créé. ")
                                             .arg(provisoire())
                                         + err));
        return false;
    }
    if (w.write(octets) != octets.size() || w.failed()) {
        w.commit(&err);
        message(echec.arg(nom, QStringLiteral("le fichier temporaire %1 n'a pas pu être "
                                              "écrit. ")
                                       .arg(provisoire())
                                   + err));
        return false;
    }
    if (!w.commit(&err)) {
        message(echec.arg(nom, QStringLiteral("le fichier temporaire %1 n'a pas pu "
                                              "remplacer la liste. ")
                                       .arg(provisoire())
                                   + err));
        return false;
    }

    // Opening the list cuts the traced flags to the new count: they are
    // carried over from the former numbers instead.
    const std::vector<std::uint8_t> deja = s.DejaTrace;
    if (!ouvreliste(s, liste, chemin, &err))
        message(err);
    s.DejaTrace = deja;
    renumerote(s, nouveau, liste.NbFiches());
    // What names records by number follows: "LE GRAPHE de", the traced-curve
    // list, the entries of "Déjà tracé".
    fenetre().afmenu();
    Host& hote = fenetre().hote();
    listetracees(s, hote, liste, 1);
    fenetre().videMenuTraces();
    for (int r = 1; r <= s.NbRangs; ++r) {
        const MemRow& rang = s.MemCourbes[std::size_t(r)];
        const auto numero = std::int32_t(std::llround(rang[MemCol::Number]));
        if (!liste.lisfiche(numero))
            continue;
        hote.tracedMenuEntry(r, formatNumber(r, QStringLiteral("00"), QLocale::c())
                                    + QLatin1Char('/')
                                    + formatNumber(numero, QStringLiteral("000 "), QLocale::c())
                                    + nomcouleur(Colour(rang[MemCol::CouleurTrace])) + liste.record.text.trimmed());
    }
    etape.termine(QStringLiteral("l'élagage"));
    remplit();
    return true;
}

} // namespace kal
