#pragma once
// Undo and redo for the session: a stack of steps over the plot state, the
// definition list and the window's redraw. Each step records how to undo
// itself and how to do itself again:
//   - a change of the settings (frame and viewpoint: zooms, magnifier, pan,
//     wheel, rotation steps, a full turn, a roll, Reset, the basic frame;
//     the colours; a store of the parameters dialog, with the parameters
//     file it wrote; "Efface Ecran", with the curve memory it cleared);
//   - one record written to the list (a new one is taken back, an
//     overwritten one gets its former bytes back);
//   - the whole list replaced (the compaction), with the curve memory whose
//     record numbers followed it.
// Steps that change files check first that the files are still what the
// step left them; when they are not (changed on disk meanwhile, the list
// open for reading only), the step is refused with a French message and
// nothing changes. Every applied step redraws the picture from the curve
// memory.
//
// The window calls note() where it applies a view (its redraw) and at the
// few places that change a setting without redrawing; gestures and
// animations in progress (a drag, a full turn, a roll) make one step from
// their first redraw to their end. The history is bounded: 200 steps and
// 64 MiB, the oldest dropped first. A new step empties the redo side.

#include "services/windowservices.h"
#include "plot/plotstate.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kal {

struct RecordWrite;

// The settings a step puts back: the value of every field of the table of
// fields (plot/plotfields.h), in its order. Compared bit by bit, so that a
// step undone gives exactly the values it started from.
struct Settings {
    std::vector<double> values;

    static Settings of(const PlotState& s);
    void restore(PlotState& s) const;
    bool same(const Settings& o) const;
    // What kind of change leads from a to b, as the captions name it.
    static QString changeKind(const Settings& a, const Settings& b);
    // Bytes the values take.
    std::size_t bytes() const { return values.size() * sizeof(double); }
    // The value of the field of that name.
    double value(std::string_view name) const;
};

// The curve memory: the rows, their count and the traced flags.
struct CurveMemory {
    std::vector<MemRow> MemCourbes;
    std::int16_t NbRangs = 0;
    std::vector<std::uint8_t> DejaTrace;

    static CurveMemory of(const PlotState& s);
    void restore(PlotState& s) const;
    bool operator==(const CurveMemory&) const = default;
    std::size_t bytes() const;
};

// The user's labels on the drawing.
using LabelList = std::vector<FigureLabel>;

// What a step acts on.
struct StepTarget {
    PlotState& st;
    DefinitionList& list;
    std::function<void(const LabelList&)> restoreLabels;
};

// One step of the history.
class HistoryStep {
public:
    virtual ~HistoryStep() = default;
    // "le zoom", "l'enregistrement de la fiche 4"...
    QString caption;
    // Bytes of memory the step holds.
    virtual std::size_t bytes() const = 0;
    // Undoes (backward) or does again the step. Everything is checked before
    // anything changes: false with the French reason, nothing changed.
    virtual bool apply(bool backward, StepTarget& c, QString* err) = 0;
};

class History : public QObject, public WindowFeature {
    Q_OBJECT
public:
    static constexpr int MaxSteps = 200;
    static constexpr std::size_t MaxBytes = std::size_t(64) << 20;

    // gesture: the caption of the drag or animation in progress, empty when
    // none. refresh: after a step is applied, the window shows the state
    // again (menus, readouts, background, the picture from the curve memory).
    History(WindowServices& window, std::function<QString()> gesture,
            std::function<void()> refresh);
    // Before a step is applied: the animations in progress stop.
    void setStop(std::function<void()> stop) { stop_ = std::move(stop); }
    // How the labels on the drawing are read and put back (steps that clear
    // the drawing keep them).
    void setLabels(std::function<LabelList()> read,
                       std::function<void(const LabelList&)> restore)
    {
        readLabels_ = std::move(read);
        restoreLabels_ = std::move(restore);
    }
    ~History() override;

    // The settings may have changed: when they did since the last step, a
    // step is recorded, named caption (or after the kind of change, or the
    // gesture in progress). Ignored inside an explicit step and while a step
    // is applied.
    void note(const QString& caption = {});
    // The name of the next step note records (for changes that redraw
    // through the window's common redraw).
    void nameNext(const QString& caption);
    // The drag or animation in progress has ended (mouse released, turn
    // stopped): its step is closed.
    void endGesture();

    // An explicit step: what it may change is taken as it is now; finish
    // records the step (when anything changed). Steps do not nest: an inner
    // one is part of the outer one.
    struct StepScope {
        bool memory = false;
        QString paramsFile; // full path of the parameters file it writes
        bool list = false;        // the whole list may be replaced
        bool labels = false;   // the labels on the drawing too
    };
    class ExplicitStep {
    public:
        ExplicitStep(History* h, const StepScope& p);
        ~ExplicitStep();
        ExplicitStep(const ExplicitStep&) = delete;
        ExplicitStep& operator=(const ExplicitStep&) = delete;
        void finish(const QString& caption);

    private:
        History* history_;
        bool active_ = false;
    };

    bool canUndo() const;
    bool canRedo() const;
    // Caption of the commands: "Annuler le zoom", "Rétablir" when empty.
    QString undoText() const;
    QString redoText() const;
    // Applies the last step back (forward); false when there is none or it
    // was refused (the reason told by a message).
    bool undo();
    bool redo();
    // Forgets every step (a new list, a new mode).
    void clear();
    int undoCount() const { return int(done_.size()); }
    int redoCount() const { return int(undone_.size()); }
    std::size_t bytes() const { return bytes_; }
    // The bounds (the tests make them small).
    void setBounds(int steps, std::size_t bytes);

    // The list's record writes (the list file layer calls this).
    void recordWritten(const RecordWrite& f);

signals:
    // The steps changed, or a step was applied (dialogs refresh their list).
    void change();
    void applied();

private:
    void push(std::unique_ptr<HistoryStep> c);
    void enforceBounds();
    void recount();
    void closeGesture();
    void updateActions();
    bool shift(bool backward);
    void begin(const StepScope& p);
    void finish(const QString& caption);
    void abandon();

    WindowServices& window_;
    std::function<QString()> gesture_;
    std::function<void()> refresh_;
    std::function<void()> stop_;
    std::function<LabelList()> readLabels_;
    std::function<void(const LabelList&)> restoreLabels_;
    std::deque<std::unique_ptr<HistoryStep>> done_, undone_;
    std::size_t bytes_ = 0;
    int maxSteps_ = MaxSteps;
    std::size_t maxBytes_ = MaxBytes;

    Settings known_;      // the settings the last step (or the start) left
    QString next_;     // name of the next step
    bool applying_ = false;

    // A gesture in progress: its caption and the settings it started from.
    std::optional<QString> gestureCaption_;
    Settings gestureStart_;

    // An explicit step in progress.
    struct OpenStep;
    std::unique_ptr<OpenStep> open_;
};

} // namespace kal
