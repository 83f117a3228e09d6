#include "dialogs/menage.h"

#include "definitions/definitionlist.h"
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

void renumber(PlotState& s, const std::vector<std::int32_t>& newNumbers, std::int32_t recordCount)
{
    const auto newNumberOf = [&](double old) -> std::int32_t {
        if (!(old >= 1) || old >= double(newNumbers.size()))
            return 0;
        return newNumbers[std::size_t(std::llround(old))];
    };
    std::vector<MemRow> rows(1, s.MemCourbes.empty() ? MemRow{} : s.MemCourbes[0]);
    for (int r = 1; r <= s.NbRangs && std::size_t(r) < s.MemCourbes.size(); ++r) {
        MemRow row = s.MemCourbes[std::size_t(r)];
        const std::int32_t n = newNumberOf(row[MemCol::Number]);
        if (n == 0)
            continue;
        row[MemCol::Number] = n;
        rows.push_back(row);
    }
    s.NbRangs = std::int16_t(rows.size() - 1);
    if (rows.size() < 2)
        rows.resize(2, MemRow{});
    s.MemCourbes = std::move(rows);

    std::vector<std::uint8_t> already(std::size_t(std::max(0, recordCount)) + 1, 0);
    for (std::size_t i = 1; i < s.DejaTrace.size() && i < newNumbers.size(); ++i)
        if (const std::int32_t n = newNumbers[i]; n >= 1 && n <= recordCount)
            already[std::size_t(n)] = s.DejaTrace[i];
    s.DejaTrace = std::move(already);
    if (s.RangCourant > s.NbRangs)
        s.RangCourant = s.NbRangs;
}

menage::menage(DialogMainWindow& mainWindow)
    : DialogWindow(mainWindow, QStringLiteral("menage"),
                   QStringLiteral("Suppression des courbes indésirables"))
{
    auto* root = new QVBoxLayout(this);
    list2_ = addDefinitionList(mainWindow, this, root, PickLineCaption);
    // The caption asks to highlight the lines: a highlighted line is ticked,
    // highlighted again it is unticked, and the ticks show the highlight.
    list2_->setSelectionMode(QAbstractItemView::MultiSelection);
    // The tick follows the highlight, not a click on the box alone.
    list2_->lines()->setTicks(true, false);
    connect(list2_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& on, const QItemSelection& off) {
                if (syncing_)
                    return;
                syncing_ = true;
                for (const QItemSelectionRange& r : off)
                    list2_->lines()->setTicked(r.top(), r.bottom(), false);
                for (const QItemSelectionRange& r : on)
                    list2_->lines()->setTicked(r.top(), r.bottom(), true);
                syncing_ = false;
                updateInstruction();
            });
    connect(list2_->lines(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                if (syncing_ || !roles.contains(Qt::CheckStateRole))
                    return;
                syncing_ = true;
                RecordListModel* m = list2_->lines();
                for (int row = std::max(1, first.row()); row <= last.row(); ++row)
                    list2_->selectionModel()->select(m->index(row),
                                                     m->ticked(row) ? QItemSelectionModel::Select
                                                                    : QItemSelectionModel::Deselect);
                syncing_ = false;
                updateInstruction();
            });

    auto* bottom = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        bottom->addWidget(b);
        return b;
    };
    connect(button("Command1", QStringLiteral("J'ELIMINE")), &QPushButton::clicked, this,
            &menage::eliminate);
    connect(button("Command3", QStringLiteral("JE REDUIS LE FICHIER")), &QPushButton::clicked,
            this, [this] { reduction(); });
    connect(button("Command2", QStringLiteral("RETOUR")), &QPushButton::clicked, this,
            &QWidget::close);
    instruction_ = new QLabel(this);
    instruction_->setObjectName(QStringLiteral("Consigne"));
    bottom->addWidget(instruction_);
    bottom->addStretch();
    root->addLayout(bottom);
    resize(900, 480);
    fill();
}

void menage::fill()
{
    syncing_ = true;
    // The title line is never removed: it cannot be highlighted. Every
    // record line comes back unticked.
    chargeliste(list2_, false);
    syncing_ = false;
}

QList<std::int32_t> menage::tickedRecords() const
{
    QList<std::int32_t> n;
    for (const int row : list2_->lines()->tickedRows())
        n << list2_->lines()->recordAt(row);
    return n;
}

void menage::updateInstruction()
{
    if (!tickedRecords().isEmpty())
        instruction_->clear();
}

void menage::eliminate()
{
    // The ticked records go with the compaction itself: a compaction that
    // fails leaves the list exactly as it was.
    const QList<std::int32_t> n = tickedRecords();
    const QSet<std::int32_t> removed(n.begin(), n.end());
    // Nothing ticked: the list is only compacted, and the window says how
    // records are chosen.
    const bool noneTicked = removed.isEmpty();
    reduction(removed);
    instruction_->setText(noneTicked ? QStringLiteral("cochez les fiches à supprimer") : QString());
}

bool menage::reduction(const QSet<std::int32_t>& removed)
{
    PlotState& s = state();
    if (s.traceRunning)
        return false;
    DefinitionList& list = mainWindow().definitions();
    const QString path = list.path();
    const QString name = QDir::toNativeSeparators(path);
    QString err;
    if (!ouvreliste(s, list, path, &err)) {
        message(err);
        return false;
    }
    if (list.readOnly()) {
        message(list.readOnlyReason() + QStringLiteral(" Elle n'est pas compactée."));
        return false;
    }

    BusyGuard busy(mainWindow().host());
    // One step of the history: the whole list and the curve memory whose
    // record numbers follow it.
    History::StepScope scope;
    scope.list = true;
    History::ExplicitStep step(mainWindow().history(), scope);
    const std::int32_t before = list.NbFiches();
    std::vector<std::int32_t> newNumbers(std::size_t(before) + 1, 0);
    QByteArray bytes;
    std::int32_t n = 0;
    for (std::int32_t i = 1; i <= before; ++i) {
        if (!list.lisfiche(i)) {
            message(QStringLiteral("La fiche %1 de la liste %2 ne peut pas être lue : la liste "
                                   "n'est pas compactée.")
                        .arg(i)
                        .arg(name));
            return false;
        }
        const bool empty = list.record.code <= 0 && list.record.text.trimmed().isEmpty();
        if (empty || removed.contains(i))
            continue;
        newNumbers[std::size_t(i)] = ++n;
        bytes += list.record.toBytes();
    }

    // The compacted list is written whole into a temporary file of the
    // program's own, ".kalimbre-<pid>-<random>-LIBI.lcs.tmp", beside the file
    // the list is (beside the file a symbolic link names, on its disk),
    // synced, and only then renamed over it: at every step before, the list
    // is whole, and no file of the user's is ever taken for the temporary.
    AtomicWriter w(path);
    w.setTemporaryLabel(QStringLiteral("LIBI.lcs"));
    const QString failed = QStringLiteral("La liste %1 n'a pas été compactée : %2\nElle est "
                                          "gardée telle qu'elle était.");
    const auto temporary = [&w] {
        return QDir::toNativeSeparators(w.temporaryPath().isEmpty()
                                            ? QStringLiteral("LIBI.lcs")
                                            : w.temporaryPath());
    };
    if (!w.open(&err)) {
        message(failed.arg(name, w.writeProtected()
                                     ? err
                                     : QStringLiteral("le fichier temporaire %1 n'a pas pu être "
                                                      "créé. ")
                                               .arg(temporary())
                                           + err));
        return false;
    }
    if (w.write(bytes) != bytes.size() || w.failed()) {
        w.commit(&err);
        message(failed.arg(name, QStringLiteral("le fichier temporaire %1 n'a pas pu être "
                                                "écrit. ")
                                         .arg(temporary())
                                     + err));
        return false;
    }
    if (!w.commit(&err)) {
        message(failed.arg(name, QStringLiteral("le fichier temporaire %1 n'a pas pu "
                                                "remplacer la liste. ")
                                         .arg(temporary())
                                     + err));
        return false;
    }

    // Opening the list cuts the traced flags to the new count: they are
    // carried over from the former numbers instead.
    const std::vector<std::uint8_t> already = s.DejaTrace;
    if (!ouvreliste(s, list, path, &err))
        message(err);
    s.DejaTrace = already;
    renumber(s, newNumbers, list.NbFiches());
    // What names records by number follows: "LE GRAPHE de", the traced-curve
    // list, the entries of "Déjà tracé".
    mainWindow().afmenu();
    Host& host = mainWindow().host();
    listetracees(s, host, list, 1);
    mainWindow().clearTracedMenu();
    for (int r = 1; r <= s.NbRangs; ++r) {
        const MemRow& row = s.MemCourbes[std::size_t(r)];
        const auto number = std::int32_t(std::llround(row[MemCol::Number]));
        if (!list.lisfiche(number))
            continue;
        host.tracedMenuEntry(r, formatNumber(r, QStringLiteral("00"), QLocale::c())
                                    + QLatin1Char('/')
                                    + formatNumber(number, QStringLiteral("000 "), QLocale::c())
                                    + nomcouleur(Colour(row[MemCol::CouleurTrace])) + list.record.text.trimmed());
    }
    step.finish(QStringLiteral("l'élagage"));
    fill();
    return true;
}

} // namespace kal
