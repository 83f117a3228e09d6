#pragma once
// The base of a window that disables the main window while it is open.

#include "dialogs/checkedfield.h"
#include "dialogs/dialogmainwindow.h"
#include "dialogs/recordlist.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class QWindow;

namespace kal {

class History;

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
    // have passed checkTextField. Failures are told; false then.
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

// The record number a store goes to: the selected line's record, or a new
// record after the last when the title line (or nothing) is selected.
std::int32_t recordNumberForStore(const RecordListView* list, std::int32_t recordCount);

} // namespace kal
