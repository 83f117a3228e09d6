/*
 * Keeps the undo and redo stacks of the window's changes: plot settings, curve memory, labels, the
 * parameters file and the definition list. Small changes are found by comparing the current
 * settings with known_, the last snapshot taken; larger operations are bracketed by an
 * ExplicitStep, which captures the state at begin() and compares it at finish(). Both routes, and
 * the list's record-write callback, end in push(), which drops the redo side and enforces the
 * bounds. shift() serves undo and redo alike: it first turns pending changes into steps, then has
 * the top step apply itself to the window and moves it to the other stack. While applying_ or
 * open_ is set, note() and recordWritten() record nothing, so changes made by a step in progress
 * do not become steps themselves.
 */
#include "services/history.h"

#include "definitions/definitionlist.h"
#include "definitions/safefile.h"
#include "plot/plotfields.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace kal {

// ---------------------------------------------------------------------------
// Settings and curve memory

Settings Settings::of(const PlotState& s)
{
    Settings r;
    r.values.reserve(plotFields().size());
    // The position in values is the only link to a field, so the snapshot must follow the order of
    // plotFields(), which restore() and value() rely on.
    for (const PlotField& f : plotFields())
        r.values.push_back(f.value(s));
    return r;
}

void Settings::restore(PlotState& s) const
{
    const std::span<const PlotField> fields = plotFields();
    for (std::size_t i = 0; i < values.size() && i < fields.size(); ++i)
        fields[i].restore(s, values[i]);
}

// Compares bit patterns, not numbers: a NaN equals an identical NaN, whereas 0.0 and -0.0 differ.
// The empty case is answered first because memcmp must not be given the null pointer an empty
// vector may return.
bool Settings::same(const Settings& o) const
{
    return values.size() == o.values.size()
           && (values.empty()
               || std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0);
}

double Settings::value(std::string_view name) const
{
    // The field's address minus the table's start gives its index. The name must be in the table
    // and the snapshot must have been filled by of(), since the index is not checked.
    return values[std::size_t(plotField(name) - plotFields().data())];
}

// Names a change that came without a caption. The frame is tested before the view, so a change
// touching both is named after the frame. For example, Xmin/Xmax going from -5/5 to -4/6 keeps an
// extent of 10 and counts as a move if the other axes keep theirs; going to -4/4 gives 8 and
// counts as a zoom.
QString Settings::changeKind(const Settings& a, const Settings& b)
{
    const auto equal = [](double u, double v) { return std::memcmp(&u, &v, sizeof u) == 0; };
    const auto same = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (!equal(a.value(n), b.value(n)))
                return false;
        return true;
    };
    const bool frame = !same({"Xmin", "Xmax", "Ymin", "Ymax", "Zmin", "Zmax"});
    if (frame) {
        // The same extent on every axis: the frame was moved, not scaled.
        const auto extent = [](const Settings& r, const char* min, const char* max) {
            return r.value(max) - r.value(min);
        };
        const bool sameExtents = equal(extent(a, "Xmin", "Xmax"), extent(b, "Xmin", "Xmax"))
                              && equal(extent(a, "Ymin", "Ymax"), extent(b, "Ymin", "Ymax"))
                              && equal(extent(a, "Zmin", "Zmax"), extent(b, "Zmin", "Zmax"));
        return sameExtents ? QStringLiteral("le déplacement du repère") : QStringLiteral("le zoom");
    }
    const bool view = !same({"Xviseur", "Yviseur", "Zviseur", "Xdirection", "Ydirection",
                             "Zdirection", "Rotadir"});
    if (view) {
        // In space the zoom brings the eye nearer or takes it away along
        // its line of sight; a rotation keeps its distance.
        const auto distance = [](const Settings& r) {
            const double x = r.value("Xviseur"), y = r.value("Yviseur"), z = r.value("Zviseur");
            return std::sqrt(x * x + y * y + z * z);
        };
        const double da = distance(a), db = distance(b);
        // The tolerance is relative, to absorb rounding in a rotation. From a distance of 10, an
        // eye at 10.0005 is within about 0.001 and gives a rotation; at 10.01 it gives a zoom.
        if (std::fabs(da - db) > 1e-4 * std::max(da, db))
            return QStringLiteral("le zoom");
        return QStringLiteral("la rotation");
    }
    return QStringLiteral("le changement des réglages");
}

CurveMemory CurveMemory::of(const PlotState& s)
{
    return {s.MemCourbes, s.NbRangs, s.DejaTrace};
}

void CurveMemory::restore(PlotState& s) const
{
    s.MemCourbes = MemCourbes;
    s.NbRangs = NbRangs;
    s.DejaTrace = DejaTrace;
}

std::size_t CurveMemory::bytes() const
{
    return MemCourbes.size() * sizeof(MemRow) + DejaTrace.size();
}

namespace {

// The bytes of a file (a list at most as long as a list may be), nothing
// when it is missing.
std::optional<QByteArray> fileContent(const QString& path)
{
    // A missing file gives no value, while an existing one that cannot be read gives an empty
    // array. Steps depend on the difference: no value means that the file has to be deleted to
    // return to that state.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return readRegularFile(path, qint64(MaxRecords) * RecordSize + RecordSize)
        .value_or(QByteArray());
}

QString nativeName(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The list as a step expects it: open, on that path, writable.
bool listUsable(StepTarget& c, const QString& path, QString* err)
{
    // Another list may have been opened since the step was recorded, and its records must not be
    // overwritten with this one's.
    if (c.list.path() != path || !c.list.isOpen()) {
        *err = QStringLiteral("La liste %1 n'est plus la liste ouverte.").arg(nativeName(path));
        return false;
    }
    if (c.list.readOnly()) {
        *err = c.list.readOnlyReason();
        return false;
    }
    return true;
}

QString changedOnDisk(const QString& path)
{
    return QStringLiteral("La liste %1 a changé sur le disque depuis.").arg(nativeName(path));
}

// Settings, with the curve memory and the parameters file when the step
// changed them.
class SettingsStep : public HistoryStep {
public:
    Settings before, after;
    // Both are set or neither is: bytes() and apply() test only memoryBefore and then read
    // memoryAfter too. The labels below follow the same rule.
    std::optional<CurveMemory> memoryBefore, memoryAfter;
    // Empty when the step did not touch a parameters file; fileBefore and fileAfter are then
    // ignored by apply().
    QString file;
    std::optional<QByteArray> fileBefore, fileAfter;
    std::optional<LabelList> labelsBefore, labelsAfter;

    std::size_t bytes() const override
    {
        // Strings are counted at two bytes per character, QString being UTF-16.
        std::size_t t = sizeof(*this) + std::size_t(caption.size()) * 2 + before.bytes()
                        + after.bytes();
        if (memoryBefore)
            t += memoryBefore->bytes() + memoryAfter->bytes();
        if (fileBefore)
            t += std::size_t(fileBefore->size());
        if (fileAfter)
            t += std::size_t(fileAfter->size());
        if (labelsBefore)
            for (const LabelList* e : {&*labelsBefore, &*labelsAfter})
                for (const FigureLabel& l : *e)
                    t += sizeof l + std::size_t(l.text.size() + l.font.size()) * 2;
        return t;
    }

    // The file is handled first because it is the only part that can fail: every return of false
    // happens before the plot state or the labels are touched.
    bool apply(bool backward, StepTarget& c, QString* err) override
    {
        if (!file.isEmpty()) {
            // Undo expects to find what the step left and puts back what preceded it; redo does
            // the reverse. For a step that created the file, undo expects fileAfter and wants no
            // value, so it removes the file.
            const std::optional<QByteArray>& expected = backward ? fileAfter : fileBefore;
            const std::optional<QByteArray>& wanted = backward ? fileBefore : fileAfter;
            if (fileContent(file) != expected) {
                *err = QStringLiteral("Le fichier %1 a changé sur le disque depuis.")
                           .arg(nativeName(file));
                return false;
            }
            QString why;
            if (wanted) {
                if (!writeFileAtomically(file, *wanted, &why)) {
                    *err = why;
                    return false;
                }
            } else if (!QFile::remove(file)) {
                *err = QStringLiteral("Le fichier %1 n'a pas pu être supprimé.").arg(nativeName(file));
                return false;
            }
        }
        (backward ? before : after).restore(c.st);
        if (memoryBefore)
            (backward ? *memoryBefore : *memoryAfter).restore(c.st);
        // The callback is optional; without one, the labels stay as they are and the step still
        // succeeds.
        if (labelsBefore && c.restoreLabels)
            c.restoreLabels(backward ? *labelsBefore : *labelsAfter);
        return true;
    }
};

// One record written to the list.
class RecordStep : public HistoryStep {
public:
    QString path;
    std::int32_t n = 0;
    QByteArray before; // empty: the record was appended
    QByteArray after;
    ListContent expected; // the list as the step left it

    std::size_t bytes() const override
    {
        return sizeof(*this) + std::size_t(before.size() + after.size() + expected.digest.size());
    }

    bool apply(bool backward, StepTarget& c, QString* err) override
    {
        if (!listUsable(c, path, err))
            return false;
        // A record number only means something in the list the step knew, so any outside change to
        // the file refuses the step instead of writing at a place that may now hold something
        // else.
        if (ListContent::of(path) != expected) {
            *err = changedOnDisk(path);
            return false;
        }
        bool ok = false;
        // Undoing an append shortens the list, as there is no earlier record to write back.
        // Redoing it goes through the other branch and writes after at number n.
        if (backward && before.isEmpty()) {
            ok = c.list.removeLast(n, err);
        } else {
            const std::optional<ListRecord> r = ListRecord::fromBytes(backward ? before : after);
            if (!r) {
                *err = QStringLiteral("La fiche %1 gardée en mémoire est incomplète.").arg(n);
                return false;
            }
            // ecritfiche() takes no record argument: what it writes goes through c.list.record.
            // The record that was there is put back whether or not the write succeeded.
            const ListRecord kept = c.list.record;
            c.list.record = *r;
            ok = c.list.ecritfiche(n, err);
            c.list.record = kept;
        }
        // The list now differs from what was recorded, so the digest is taken again; otherwise the
        // opposite move would find a mismatch and be refused.
        if (ok)
            expected = ListContent::of(path);
        return ok;
    }
};

// The whole list replaced, with the curve memory that follows its numbers.
class ListStep : public HistoryStep {
public:
    QString path;
    QByteArray before, after;
    CurveMemory memoryBefore, memoryAfter;

    std::size_t bytes() const override
    {
        return sizeof(*this) + std::size_t(before.size() + after.size()) + memoryBefore.bytes()
               + memoryAfter.bytes();
    }

    bool apply(bool backward, StepTarget& c, QString* err) override
    {
        if (!listUsable(c, path, err))
            return false;
        // The whole content is compared, and a missing file counts as changed, since no value
        // never equals a byte array.
        if (fileContent(path) != (backward ? after : before)) {
            *err = changedOnDisk(path);
            return false;
        }
        // The curve memory is restored only once the list has been replaced, so a failure leaves
        // the two matching each other.
        if (!c.list.replaceAll(backward ? before : after, err))
            return false;
        (backward ? memoryBefore : memoryAfter).restore(c.st);
        return true;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The stack

struct History::OpenStep {
    StepScope scope;
    Settings settings;
    CurveMemory memory;
    std::optional<QByteArray> file;
    // Left without a value when the list is missing or too large to keep; finish() then records no
    // step.
    std::optional<QByteArray> list;
    QString listPath;
    LabelList labels;
};

History::History(WindowServices& window, std::function<QString()> gesture,
                 std::function<void()> refresh)
    : window_(window), gesture_(std::move(gesture)), refresh_(std::move(refresh)),
      known_(Settings::of(window.state()))
{
    window_.setCommand(QStringLiteral("mnuannule"), [this] { undo(); });
    window_.setCommand(QStringLiteral("mnuretablit"), [this] { redo(); });
    window_.list().setOnRecordWrite([this](const RecordWrite& f) { recordWritten(f); });
    updateActions();
}

History::~History()
{
    // The callback captures this, so the list must not keep it after this object is gone.
    window_.list().setOnRecordWrite({});
}

void History::setBounds(int steps, std::size_t bytes)
{
    // At least one step is allowed by count, but the byte bound may still remove it.
    maxSteps_ = std::max(1, steps);
    maxBytes_ = bytes;
    enforceBounds();
    updateActions();
}

void History::clear()
{
    done_.clear();
    undone_.clear();
    bytes_ = 0;
    gestureCaption_.reset();
    next_.clear();
    // Without a fresh snapshot, the next note() would record the difference from the state before
    // the clearing as a step.
    known_ = Settings::of(window_.state());
    updateActions();
}

void History::nameNext(const QString& caption)
{
    // Serves the next change that note() records without a caption or gesture. It is dropped if
    // that call finds nothing changed, and also by finish() and clear(), so it cannot label a
    // later, unrelated change.
    next_ = caption;
}

// Compares the settings with known_ and records the difference, if there is one. During a gesture
// it only tracks the movement, leaving closeGesture() to push a single step for the whole of it.
void History::note(const QString& caption)
{
    if (applying_ || open_)
        return;
    const Settings now = Settings::of(window_.state());
    const QString gesture = gesture_ ? gesture_() : QString();
    if (!gesture.isEmpty()) {
        // A drag or an animation: one step from its start to its end.
        if (gestureCaption_ && *gestureCaption_ != gesture)
            closeGesture();
        if (!gestureCaption_) {
            // A gesture that has not changed a setting yet opens nothing, so the redo side
            // survives a mere click.
            if (now.same(known_))
                return;
            gestureCaption_ = gesture;
            // known_ still holds the settings from before the first movement, which are what undo
            // must return to.
            gestureStart_ = known_;
            // The redo side goes as soon as the picture moves.
            undone_.clear();
            recount();
        }
        known_ = now;
        updateActions();
        return;
    }
    if (gestureCaption_) {
        // The gesture's last redraw (a pan's release, a turn's return to
        // where it started) belongs to it.
        known_ = now;
        closeGesture();
        return;
    }
    if (now.same(known_)) {
        next_.clear();
        return;
    }
    auto c = std::make_unique<SettingsStep>();
    c->before = known_;
    c->after = now;
    // An explicit caption wins over the one left by nameNext(), and changeKind() is the last
    // resort.
    c->caption = !caption.isEmpty()     ? caption
                 : !next_.isEmpty() ? next_
                                        : Settings::changeKind(known_, now);
    next_.clear();
    known_ = now;
    push(std::move(c));
}

void History::endGesture()
{
    // Closes the pending step only when gesture_ no longer reports a gesture; closeGesture()
    // closes it in either case.
    if (gestureCaption_ && (!gesture_ || gesture_().isEmpty())) {
        known_ = Settings::of(window_.state());
        closeGesture();
    }
}

void History::closeGesture()
{
    if (!gestureCaption_)
        return;
    const QString caption = *gestureCaption_;
    // Reset before push(), whose updateActions() would otherwise still see a pending gesture, show
    // its caption and disable redo.
    gestureCaption_.reset();
    if (gestureStart_.same(known_)) {
        // A full turn or a roll that came back where it started changed
        // nothing worth a step.
        updateActions();
        return;
    }
    auto c = std::make_unique<SettingsStep>();
    c->before = gestureStart_;
    c->after = known_;
    c->caption = caption;
    push(std::move(c));
}

// A new change makes the undone steps unreachable, because they were recorded against a state that
// no longer follows. The new step can itself be dropped at once if it alone exceeds maxBytes_.
void History::push(std::unique_ptr<HistoryStep> c)
{
    undone_.clear();
    done_.push_back(std::move(c));
    recount();
    enforceBounds();
    updateActions();
}

// Recomputed in full rather than adjusted, as a step's size can vary: RecordStep replaces its
// digest each time it is applied.
void History::recount()
{
    bytes_ = 0;
    for (const auto& f : done_)
        bytes_ += f->bytes();
    for (const auto& f : undone_)
        bytes_ += f->bytes();
}

void History::enforceBounds()
{
    // The oldest steps go first, and the count bound concerns done_ alone. With maxSteps_ at 3, a
    // fourth step pushes out the first. The std::min keeps the unsigned total from wrapping below
    // zero.
    while (!done_.empty() && (int(done_.size()) > maxSteps_ || bytes_ > maxBytes_)) {
        bytes_ -= std::min(bytes_, done_.front()->bytes());
        done_.pop_front();
    }
    // Reached with steps to redo only once done_ is empty. The front is the step that would be
    // redone last, so the nearest redo steps are kept longest.
    while (!undone_.empty() && bytes_ > maxBytes_) {
        bytes_ -= std::min(bytes_, undone_.front()->bytes());
        undone_.pop_front();
    }
}

void History::recordWritten(const RecordWrite& f)
{
    if (applying_ || open_)
        return;
    // A setting changed without a step of its own gets it first.
    note();
    // note() leaves a gesture open while it is still running; closing it here keeps its step
    // before the record's in the stack.
    closeGesture();
    auto c = std::make_unique<RecordStep>();
    c->path = f.path;
    c->n = f.n;
    c->before = f.before;
    c->after = f.after;
    c->expected = ListContent::of(f.path);
    c->caption = QStringLiteral("l'enregistrement de la fiche %1").arg(f.n);
    push(std::move(c));
}

// --- explicit steps --------------------------------------------------------

History::ExplicitStep::ExplicitStep(History* h, const StepScope& p) : history_(h)
{
    // A null history or one already capturing leaves this object inactive. A nested step therefore
    // adds nothing of its own, and its changes fall within the outer one.
    if (history_ && !history_->open_ && !history_->applying_) {
        history_->begin(p);
        active_ = true;
    }
}

History::ExplicitStep::~ExplicitStep()
{
    // Leaving the scope without finish(), for instance on an early return, discards the capture
    // and records no step.
    if (active_)
        history_->abandon();
}

void History::ExplicitStep::finish(const QString& caption)
{
    if (active_) {
        // Cleared first so that the destructor does not abandon a step already finished.
        active_ = false;
        history_->finish(caption);
    }
}

void History::begin(const StepScope& p)
{
    // What changed before (a gesture, a setting) is a step of its own.
    note();
    endGesture();
    closeGesture();
    auto o = std::make_unique<OpenStep>();
    o->scope = p;
    PlotState& s = window_.state();
    o->settings = Settings::of(s);
    if (p.memory || p.list)
        o->memory = CurveMemory::of(s);
    if (!p.paramsFile.isEmpty())
        o->file = fileContent(p.paramsFile);
    if (p.labels && readLabels_)
        o->labels = readLabels_();
    if (p.list) {
        o->listPath = window_.list().path();
        // A list too large for the history is not read: its step could not
        // be kept anyway.
        if (QFileInfo(o->listPath).size() <= qint64(maxBytes_ / 2))
            o->list = fileContent(o->listPath);
    }
    open_ = std::move(o);
}

void History::abandon()
{
    open_.reset();
    // The changes already made stay in the window but get no step; the new snapshot keeps the next
    // note() from recording them.
    known_ = Settings::of(window_.state());
}

void History::finish(const QString& caption)
{
    if (!open_)
        return;
    const std::unique_ptr<OpenStep> o = std::move(open_);
    PlotState& s = window_.state();
    const Settings after = Settings::of(s);
    // The settings are now accounted for, so the redraw that follows does not record them a second
    // time.
    known_ = after;
    next_.clear();
    if (o->scope.list) {
        std::optional<QByteArray> now = fileContent(o->listPath);
        // No step is made when the list could not be captured on either side or is unchanged. A
        // list step carries the list and the curve memory only, not the settings.
        if (!o->list || !now || *now == *o->list)
            return;
        auto c = std::make_unique<ListStep>();
        c->path = o->listPath;
        c->before = *o->list;
        c->after = *now;
        c->memoryBefore = o->memory;
        c->memoryAfter = CurveMemory::of(s);
        c->caption = caption;
        push(std::move(c));
        return;
    }
    auto c = std::make_unique<SettingsStep>();
    c->before = o->settings;
    c->after = after;
    bool change = !after.same(o->settings);
    if (o->scope.memory) {
        CurveMemory m = CurveMemory::of(s);
        if (!(m == o->memory)) {
            c->memoryBefore = o->memory;
            c->memoryAfter = std::move(m);
            change = true;
        }
    }
    if (o->scope.labels && readLabels_) {
        LabelList e = readLabels_();
        // Labels are not compared: their presence on either side is enough to make a step, and
        // only two empty lists count as no change.
        if (!o->labels.empty() || !e.empty()) {
            c->labelsBefore = o->labels;
            c->labelsAfter = std::move(e);
            change = true;
        }
    }
    if (!o->scope.paramsFile.isEmpty()) {
        std::optional<QByteArray> f = fileContent(o->scope.paramsFile);
        // The comparison includes existence, so creating or deleting the file counts as a change
        // just as editing it does.
        if (f != o->file) {
            c->file = o->scope.paramsFile;
            c->fileBefore = o->file;
            c->fileAfter = std::move(f);
            change = true;
        }
    }
    if (!change)
        return;
    c->caption = caption;
    push(std::move(c));
}

// --- undo and redo ---------------------------------------------------------

bool History::canUndo() const
{
    // A gesture still in progress can be undone although it is not in done_ yet, because shift()
    // closes it into a step first.
    return !done_.empty() || gestureCaption_.has_value();
}

bool History::canRedo() const
{
    return !undone_.empty() && !gestureCaption_;
}

QString History::undoText() const
{
    if (gestureCaption_)
        return QStringLiteral("Annuler ") + *gestureCaption_;
    return done_.empty() ? QStringLiteral("Annuler")
                          : QStringLiteral("Annuler ") + done_.back()->caption;
}

QString History::redoText() const
{
    return undone_.empty() || gestureCaption_ ? QStringLiteral("Rétablir")
                                       : QStringLiteral("Rétablir ") + undone_.back()->caption;
}

bool History::undo()
{
    return shift(true);
}

bool History::redo()
{
    return shift(false);
}

bool History::shift(bool backward)
{
    if (window_.busy() || applying_ || open_)
        return false;
    // What is pending becomes a step first: a stopped gesture, a setting
    // changed without a redraw.
    if (stop_)
        stop_();
    // The order matters: stop_ halts the movement, endGesture() takes the final settings,
    // closeGesture() covers a gesture still reported as running, and note() picks up what remains.
    // If this pushes a step, undo reverts that one, while redo finds undone_ emptied and returns
    // false.
    endGesture();
    closeGesture();
    note();
    auto& from = backward ? done_ : undone_;
    auto& to = backward ? undone_ : done_;
    if (from.empty())
        return false;
    HistoryStep& c = *from.back();
    StepTarget target{window_.state(), window_.list(), restoreLabels_};
    QString err;
    // Stays set through refresh_ too, so that a redraw or record write it triggers is not taken
    // for a new change.
    applying_ = true;
    const bool ok = c.apply(backward, target, &err);
    if (ok && refresh_)
        refresh_();
    applying_ = false;
    // The step stays on its own stack, so the same move can be tried again once the cause is gone.
    if (!ok) {
        window_.host().message((backward ? QStringLiteral("Impossible d'annuler %1 : %2")
                                         : QStringLiteral("Impossible de rétablir %1 : %2"))
                                    .arg(c.caption, err)
                                + QStringLiteral("\nRien n'a été changé."));
        updateActions();
        return false;
    }
    known_ = Settings::of(window_.state());
    // Only ownership moves between the stacks; the step object stays the same and holds what both
    // directions need.
    to.push_back(std::move(from.back()));
    from.pop_back();
    recount();
    updateActions();
    emit applied();
    return true;
}

void History::updateActions()
{
    // The window may have no such action, in which case only the signal is sent.
    if (QAction* a = window_.action(QStringLiteral("mnuannule"))) {
        a->setText(undoText());
        a->setEnabled(canUndo());
    }
    if (QAction* a = window_.action(QStringLiteral("mnuretablit"))) {
        a->setText(redoText());
        a->setEnabled(canRedo());
    }
    emit change();
}

} // namespace kal
