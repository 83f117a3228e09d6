#pragma once
// The main window's menus as a table: one row per menu, submenu and item,
// with its name, caption, shortcut and command, in the order shown. The
// builder makes the menu bar from the rows and keeps the actions by name.
//
// A command row without a command yet is built hidden; setCommand gives it
// one and shows it. A menu of the bar with no item shown is hidden too.

#include <QHash>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QObject;

namespace kal {

struct MenuRow {
    enum Kind {
        Menu,      // a menu of the bar; name is its objectName
        Submenu,   // an item opening the menu named submenu
        Command,   // an item running command
        Info,      // an item that only informs (enabled, does nothing)
        Separator, // a disabled item
        Choice,    // a checkable item, one checked at a time in its menu
    };
    Kind kind;
    QString menu; // objectName of the menu it goes in (empty for Menu)
    QString name;
    QString caption;
    QKeySequence shortcut = {};
    std::function<void()> command = {};
    QString submenu = {};   // Submenu: objectName of the menu it opens
    bool whileBusy = false; // Command, Choice: run even while a trace runs
    bool checked = false;   // Choice: checked at start
};

// Rows of an indexed family ("mnucl_0".. "mnucl_5"): one Choice row per
// caption, the i-th shortcut (if any), command(i).
void addChoices(std::vector<MenuRow>& rows, const QString& menu, const char* base,
                const QStringList& captions, const QList<QKeySequence>& shortcuts,
                const std::function<void(int)>& command, bool whileBusy = false);

// "base_i".
QString indexedName(const char* base, int i);

class MenuTable {
public:
    // busy: while it returns true, commands not marked whileBusy are ignored.
    explicit MenuTable(std::function<bool()> busy) : busy_(std::move(busy)) {}

    void build(QMenuBar* bar, const std::vector<MenuRow>& rows);

    QAction* action(const QString& name) const { return actions_.value(name, nullptr); }
    QMenu* menu(const QString& name) const { return menus_.value(name, nullptr); }

    // See WindowServices::setCommand.
    bool setCommand(const QString& name, std::function<void()> command, bool whileBusy);

    // Items made at run time (recent definitions, traced curves, list files).
    QAction* add(QMenu* m, const QString& name, const QString& caption,
                 const QKeySequence& shortcut = {});
    void remove(QAction* a);

private:
    void connectCommand(QAction* a, std::function<void()> command, bool whileBusy);
    void updateMenuVisibility();

    std::function<bool()> busy_;
    QMenuBar* bar_ = nullptr;
    QHash<QString, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
    QHash<QString, QActionGroup*> groups_;
};

} // namespace kal
