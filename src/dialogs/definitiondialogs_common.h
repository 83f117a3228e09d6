#pragma once
// What the definition dialogs (tipara, ticar, tinu, lipo) and the list
// windows (coli, licou, menage) share: the services they need of the main
// window, the live check of a typed field, the live preview, the base of a
// window that disables the main window while it is open, and the base of the
// dialogs where definitions are typed.

#include "dialogs/recordlist.h"
#include "plot/fieldcheck.h"
#include "plot/plotstate.h"
#include "plot/tracedriver.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QAbstractItemView;
class QBoxLayout;
class QFont;
class QLabel;
class QLineEdit;
class QMenuBar;
class QWindow;
class QTimer;

namespace kal {

class DefinitionList;
class Dialogues;
class History;
class Host;
class Surface;
class PointCache;
struct KindFacts;
enum class DefinitionDialog;

// The main window as the dialogs see it.
class DialogMainWindow {
public:
    virtual ~DialogMainWindow() = default;

    virtual PlotState& state() = 0;
    // The open definition list (DossierCourbes + FichierListe).
    virtual DefinitionList& definitions() = 0;
    // The services the trace driver calls back.
    virtual Host& host() = 0;
    virtual Dialogues& dialogs() = 0;
    // The main window itself: disabled while a dialog is open, parent of the
    // message boxes.
    virtual QWidget* widget() = 0;
    // The main window's drawing surface.
    virtual Surface& drawing() = 0;
    // Shows what was drawn on the main window; in depth, where a new curve
    // takes its place among the others, draws the whole picture again.
    virtual void showDrawing() = 0;
    // The points the main window keeps of its traces, for tracecourbe.
    virtual PointCache* memoire() { return nullptr; }
    // Rebuilds "LE GRAPHE de".
    virtual void afmenu() = 0;
    // Removes the entries of "Déjà tracé" but its first one.
    virtual void clearTracedMenu() = 0;
    // Brings the main window to the front with the focus.
    virtual void raiseMain() = 0;
    // The main window's undo history, if it keeps one.
    virtual History* history() { return nullptr; }
    // Runs a re-trace of curves already traced: the refusals it meets are
    // told once, quietly, at its end instead of one message box each.
    virtual void retraceQuietly(const std::function<void()>& retrace) { retrace(); }
};

// Draws on target the axes of the current mode and, when text is a
// definition of kind code, its trace with the settings of s, through the
// same plotters as a trace of the list. s is a copy: the curve memory and
// every table of the caller stay as they were. The trace stops after about
// budgetMs milliseconds (timedOut then tells so).
IssueTrace drawPreview(PlotState s, std::int16_t code, const QString& text, Surface& target,
                       int budgetMs, QString* reason = nullptr, bool* timedOut = nullptr);

// A formula, point or equation field with its verdict shown below it. The
// field keeps its control name; the verdict's label is named "Verif" + that
// name (VerifText2_0).
class CheckedField : public QObject {
    Q_OBJECT
public:
    CheckedField(QLineEdit* field, QLabel* verdict, std::function<Verdict(const QString&)> regle,
                 QObject* parent);
    Verdict verdict() const;
    void recheck();
    QLineEdit* field() const { return field_; }
    QLabel* label() const { return label_; }
    void setRule(std::function<Verdict(const QString&)> regle);

private:
    QLineEdit* field_;
    QLabel* label_;
    std::function<Verdict(const QString&)> rule_;
};

// The live preview: a small picture of the definition being typed, redrawn
// about 150 ms after the last change. Named "Apercu".
class Preview : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 320;
    static constexpr int Height = 240;
    static constexpr int Delay = 150;

    explicit Preview(DialogMainWindow& mainWindow, QWidget* parent = nullptr);

    // What to draw: a kind and the text it would be stored with (empty
    // text: the axes alone). Restarts the delay.
    void request(std::int16_t code, const QString& text);
    // Draws now (the delay's end).
    void redraw();

    const QImage& image() const { return image_; }
    // How many times the picture was drawn.
    int drawCount() const { return drawCount_; }
    // Whether the last picture holds a trace (a right definition).
    bool traced() const { return traced_; }
    // Why the last picture holds no trace, or only the start of one, as the
    // trace tells it; empty when it was drawn, or when nothing was typed.
    // It is written over the picture and is its tooltip.
    const QString& reason() const { return reason_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DialogMainWindow& mainWindow_;
    QTimer* timer_;
    QImage image_;
    std::int16_t code_ = -1;
    QString text_;
    int drawCount_ = 0;
    bool traced_ = false;
    bool timedOut_ = false;
    QString reason_;
};

// A window that disables the main window while it is open and gives it
// back when it closes, whichever way (its own button, Escape or the window
// frame). Such a window is a transient child of the main window, so that
// the desktop keeps it above it, and a click on the disabled main window
// brings it forward. Deleted when closed.
class DialogWindow : public QWidget {
    Q_OBJECT
public:
    DialogWindow(DialogMainWindow& mainWindow, const QString& name, const QString& title,
                    bool disableMain = true);
    ~DialogWindow() override;

    // Disables the main window (when asked), shows this window in front,
    // the cursor in its first field. A window that disables the main window
    // offers the main window's "Annuler" and "Rétablir" itself (buttons
    // "Annuler" and "Retablir", last in the Tab order, and Ctrl+Z and
    // Ctrl+Maj+Z outside the typing fields, where these keys undo and redo
    // the typing).
    void open();

    // Tells the main window to refresh "LE GRAPHE de" when the window closes.
    void setAfmenuOnClose(bool on) { afmenuOnClose_ = on; }

protected:
    void closeEvent(QCloseEvent* e) override;
    // Escape closes the window (a trace in progress takes it first).
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // The field the cursor goes to when the window opens; none by default.
    virtual QWidget* firstField() const { return nullptr; }
    // Puts the cursor in firstField, when there is one.
    void focusFirstField();
    // Whether the text of each field of checked may be stored: true when
    // every live check passed, or when the user agreed to store each field
    // whose check failed.
    bool acceptDespiteVerdicts(const QList<CheckedField*>& checked);
    DialogMainWindow& mainWindow() { return mainWindow_; }
    PlotState& state() { return mainWindow_.state(); }
    const PlotState& state() const { return mainWindow_.state(); }
    void message(const QString& text);
    bool question(const QString& text);

    // Shows in a list the lines of the definition list (chargeliste), re-opened:
    // the title line first; each line keeps its record number (0 for the
    // title) as Qt::UserRole data. Makes the title line current, and selects
    // it when it can be selected.
    void chargeliste(RecordListView* list, bool titleSelectable = true);
    // Stores (code, text) as the record the list's selection designates
    // (a new one for the title line), then refills the list. The text must
    // have passed verifieTexte. Failures are told; false then.
    bool storeRecord(RecordListView* list, std::int16_t code, const QString& text);
    // The buttons and keys of "Annuler" and "Rétablir".
    void addHistory(History* h);
    // A step of the history was undone or redone: the window shows the list
    // again. By default every list of definitions it holds is refilled.
    virtual void listChanged();

private:
    // Makes this window a transient child of the main window mainWidget.
    void attachTo(QWidget* mainWidget);

    DialogMainWindow& mainWindow_;
    QPointer<QWindow> mainHandle_;
    bool disablesMain_;
    bool afmenuOnClose_ = true;
    bool mainGivenBack_ = false;
    bool hasHistory_ = false;
};

// The base of the dialogs where definitions are typed, one kind of a menu
// at a time (tipara, ticar, tinu): the kind chosen, its checked fields, the
// live preview and the list the definition is stored in. Each dialog builds
// its window with the helpers below, in the order its controls take the
// focus.
class DefinitionEditor : public DialogWindow {
    Q_OBJECT
public:
    // menu: the kinds the dialog offers, in menu order.
    DefinitionEditor(DialogMainWindow& mainWindow, DefinitionDialog menu, const QString& name,
                     const QString& title);

    // Menu item i: that kind, its captions and fields.
    virtual void choose(int i) = 0;
    // The chosen kind's code, -1 before any.
    int code() const { return code_; }
    // "J'ENREGISTRE", and Enter in a field.
    virtual void memoire() = 0;
    // The text the fields of the chosen kind would be stored as; empty
    // before a kind is chosen.
    QString storedText() const;
    // The definition the fields of the chosen kind compose, with their
    // checks (empty before a kind is chosen).
    DefinitionDraft draft() const;

protected:
    // The kind of menu item i.
    const KindFacts& kindAt(int i) const;
    // The fields of kind k, in the order its record text holds them.
    virtual QList<CheckedField*> fieldsOf(const KindFacts& k) const = 0;
    // The first field of the chosen kind that can be typed in.
    QWidget* firstField() const override;

    // The menu of the kinds on bar, named menuName: item i, named
    // itemPrefix_i, shows the caption of kind i in the current mode and
    // chooses it, the cursor then in its first field; it is hidden in the
    // plane when the kind is offered in space only.
    void addKindMenu(QMenuBar* bar, const QString& title, const QString& menuName,
                     const QString& itemPrefix);
    // The menu "RETOUR" ("mnur") holding one item, named name, that closes
    // the window.
    void addReturnMenu(QMenuBar* bar, const QString& caption, const QString& name);
    // A field named name in frame, checked by rule, with the label of its
    // verdict (both placed by the caller); the preview follows its text,
    // and Enter in it stores the definition.
    CheckedField* addField(QWidget* frame, const QString& name,
                           std::function<Verdict(const QString&)> rule);
    // "J'ENREGISTRE" ("Command1") at the left of column, the rest of the
    // column left empty below it.
    void addStoreButton(QBoxLayout* column);
    // The preview, at the top of row.
    void addPreview(QBoxLayout* row);

    // Double-clicking a line of list recalls its record into the fields
    // (recall). Whichever view shows the lines, the record number is the
    // line's Qt::UserRole data.
    void recallOnDoubleClick(QAbstractItemView* list);
    // Shows record n in the fields when its kind is one of this dialog's:
    // that kind chosen, each field holding its part of the text.
    void recall(int n);

    // Asks the preview for the fields as they stand.
    void updatePreview();
    // Stores the text of the fields as the record the list's selection
    // designates, once it can be stored (draftDefinition) and the user
    // agreed to store each of its formulas that is wrong.
    void storeDefinition();

    int code_ = -1;
    RecordListView* list2_ = nullptr;
    Preview* preview_ = nullptr;

private:
    DefinitionDialog menu_;
};

// The definition list ("List2", in fixed pitch) of window in its frame
// "Frame6", captioned caption, at the foot of root, taking the height left.
RecordListView* addDefinitionList(DialogMainWindow& mainWindow, QWidget* window, QBoxLayout* root,
                                  const QString& caption);

// The caption of the list of tinu, ticar and menage.
inline const QString PickLineCaption
    = QStringLiteral("BLEUIR LA BONNE LIGNE AVANT DE CLIQUER SUR ***J'ENREGISTRE***");

// The parts of a frame caption that name its n fields, in order ("g(x,y)",
// "f(x,y)", "h(x,y)" of the inequality; "M(x ,y,z)", "V(a,b,c)" of a line),
// to be shown over each field; empty when the caption does not name n parts.
QStringList captionParts(const QString& caption, int n);

// The fixed-pitch font of the formula fields and of the lists of definitions.
QFont fixedPitchFont();


// The record number a store goes to: the selected line's record, or a new
// record after the last when the title line (or nothing) is selected.
std::int32_t recordNumberForStore(const RecordListView* list, std::int32_t recordCount);

} // namespace kal
