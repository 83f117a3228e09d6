/*
 * Turns a list of rows into a live menu bar in one pass, then lets commands be attached and items
 * added or removed at run time. Menus, actions and choice groups are kept in hashes by name, so a
 * row can go only into a menu that an earlier row made. Commands are connected through
 * connectCommand, which consults the busy callback at each trigger. build and setCommand finish by
 * recomputing which menus of the bar are shown.
 */
#include "mainwindow/menutable.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace kal {

QString indexedName(const char* base, int i)
{
    return QString::fromLatin1(base) + QLatin1Char('_') + QString::number(i);
}

void addChoices(std::vector<MenuRow>& rows, const QString& menu, const char* base,
                const QStringList& captions, const QList<QKeySequence>& shortcuts,
                const std::function<void(int)>& command, bool whileBusy)
{
    // The lists may differ in length: with three captions and two shortcuts, row 2 gets an empty
    // key sequence. Each lambda holds its own copy of command and i, so the rows can outlive the
    // caller's function.
    for (int i = 0; i < captions.size(); ++i)
        rows.push_back({MenuRow::Choice, menu, indexedName(base, i), captions[i],
                        i < shortcuts.size() ? shortcuts[i] : QKeySequence(),
                        [command, i] { command(i); }, {}, whileBusy});
}

void MenuTable::build(QMenuBar* bar, const std::vector<MenuRow>& rows)
{
    bar_ = bar;
    for (const MenuRow& r : rows) {
        if (r.kind == MenuRow::Menu) {
            QMenu* m = bar->addMenu(r.caption);
            m->setObjectName(r.name);
            m->menuAction()->setObjectName(r.name);
            // A menu of the bar is entered in menus_ only, so action() does not find it; a
            // submenu's item is found by action() under its own name.
            menus_.insert(r.name, m);
            continue;
        }
        QMenu* parent = menu(r.menu);
        Q_ASSERT_X(parent, "MenuTable::build", "a row names a menu built after it");
        // Q_ASSERT_X vanishes in release builds, so there this test drops the row instead of using
        // a null parent.
        if (!parent)
            continue;
        if (r.kind == MenuRow::Submenu) {
            auto* m = new QMenu(r.caption, parent);
            m->setObjectName(r.submenu);
            QAction* a = parent->addMenu(m);
            a->setObjectName(r.name);
            actions_.insert(r.name, a);
            menus_.insert(r.submenu, m);
            continue;
        }
        QAction* a = add(parent, r.name, r.caption, r.shortcut);
        switch (r.kind) {
        case MenuRow::Separator: a->setEnabled(false); break;
        case MenuRow::Info: break;
        case MenuRow::Choice: {
            // operator[] inserts a null entry on first use and g refers to it, so the assignment
            // below stores the new group. The key is the menu, so two families of choices in one
            // menu exclude each other.
            QActionGroup*& g = groups_[r.menu];
            if (!g) {
                g = new QActionGroup(parent);
                g->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            a->setCheckable(true);
            // setChecked emits toggled, not triggered, so the initial check does not run the
            // command.
            a->setChecked(r.checked);
            g->addAction(a);
            connectCommand(a, r.command, r.whileBusy);
            break;
        }
        case MenuRow::Command:
            if (r.command)
                connectCommand(a, r.command, r.whileBusy);
            else
                a->setVisible(false);
            break;
        default: break;
        }
    }
    updateMenuVisibility();
}

void MenuTable::connectCommand(QAction* a, std::function<void()> command, bool whileBusy)
{
    // The action is also the context object: the connection ends with it, and setCommand can find
    // it again. The lambda uses this, so the table must outlive any action that can still be
    // triggered.
    QObject::connect(a, &QAction::triggered, a, [this, command = std::move(command), whileBusy] {
        if (whileBusy || !busy_())
            command();
    });
}

bool MenuTable::setCommand(const QString& name, std::function<void()> command, bool whileBusy)
{
    QAction* a = action(name);
    if (!a || !command)
        return false;
    // Removes just the connections whose receiver is the action itself, as connectCommand makes
    // them. Without this the old command would run along with the new one.
    QObject::disconnect(a, &QAction::triggered, a, nullptr);
    connectCommand(a, std::move(command), whileBusy);
    a->setVisible(true);
    updateMenuVisibility();
    return true;
}

QAction* MenuTable::add(QMenu* m, const QString& name, const QString& caption,
                        const QKeySequence& shortcut)
{
    // The menu is the parent, which gives it ownership and is how remove finds the menu again. A
    // repeated name makes action() return the newest item.
    auto* a = new QAction(caption, m);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    m->addAction(a);
    actions_.insert(name, a);
    return a;
}

void MenuTable::remove(QAction* a)
{
    if (!a)
        return;
    // A later item may have taken over the name; its entry must survive the removal of the older
    // one.
    if (actions_.value(a->objectName()) == a)
        actions_.remove(a->objectName());
    if (auto* m = qobject_cast<QMenu*>(a->parent()))
        m->removeAction(a);
    // Deletion waits for the event loop, so an item can be removed from within its own command.
    a->deleteLater();
}

void MenuTable::updateMenuVisibility()
{
    if (!bar_)
        return;
    for (QAction* top : bar_->actions()) {
        QMenu* m = top->menu();
        if (!m)
            continue;
        bool shown = false;
        // Separators and submenu items count as shown like any other action; a menu without
        // actions is hidden.
        for (QAction* a : m->actions())
            shown = shown || a->isVisible();
        top->setVisible(shown);
    }
}

} // namespace kal
