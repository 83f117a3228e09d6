// The menu table and the window's services to its features: rows waiting
// for a command, commands given later, the busy refusal, the feature hooks.

#include "mainwindow/labels.h"
#include "windowfixture.h"

#include "mainwindow/menutable.h"
#include "services/windowservices.h"

#include <QMenuBar>

using namespace kal;
using namespace kaltest;

namespace {

struct RecordingFeature : WindowFeature {
    int* cleared;
    QList<QPointF>* labels;
    RecordingFeature(int* c, QList<QPointF>* l) : cleared(c), labels(l) {}
    void drawingCleared() override { ++*cleared; }
    bool createLabel(double x, double y) override
    {
        labels->append({x, y});
        return true;
    }
};

QAction* topMenu(TRACOU& w, const char* name)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

} // namespace

TEST(MenuTableTest, BuildsRowsInOrderAndRefusesCommandsWhileBusy)
{
    bool busy = false;
    int runs = 0, choice = -1;
    QMenuBar bar;
    MenuTable table([&] { return busy; });
    std::vector<MenuRow> rows = {
        {MenuRow::Menu, {}, "mnux", "Premier"},
        {MenuRow::Command, "mnux", "mnux_0", "Faire", {}, [&] { ++runs; }},
        {MenuRow::Separator, "mnux", "mnux_1", "___"},
        {MenuRow::Submenu, "mnux", "mnux_2", "Sous", {}, {}, "mnusous"},
        {MenuRow::Command, "mnux", "mnux_3", "Toujours", {}, [&] { ++runs; }, {}, true},
        {MenuRow::Menu, {}, "mnuvide", "Vide"},
        {MenuRow::Command, "mnuvide", "mnuvide_0", "Plus tard"},
    };
    addChoices(rows, "mnusous", "mnuch", {"A", "B"}, {}, [&](int i) { choice = i; });
    table.build(&bar, rows);

    QStringList captions;
    for (QAction* a : table.menu("mnux")->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Faire", "___", "Sous", "Toujours"}));
    EXPECT_FALSE(table.action("mnux_1")->isEnabled());
    EXPECT_EQ(table.action("mnux_2")->menu(), table.menu("mnusous"));

    table.action("mnux_0")->trigger();
    table.action("mnuch_1")->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(choice, 1);
    EXPECT_TRUE(table.action("mnuch_1")->isChecked());

    busy = true;
    table.action("mnux_0")->trigger();
    table.action("mnuch_0")->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(choice, 1);
    table.action("mnux_3")->trigger();
    EXPECT_EQ(runs, 2);

    // A menu whose only row waits for its command is hidden, then shown.
    QAction* empty = table.menu("mnuvide")->menuAction();
    EXPECT_FALSE(empty->isVisible());
    EXPECT_FALSE(table.action("mnuvide_0")->isVisible());
    EXPECT_FALSE(table.setCommand("mnuinconnu", [] {}, false));
    busy = false;
    ASSERT_TRUE(table.setCommand("mnuvide_0", [&] { runs += 10; }, false));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(table.action("mnuvide_0")->isVisible());
    table.action("mnuvide_0")->trigger();
    EXPECT_EQ(runs, 12);
    // A second command replaces the first.
    table.setCommand("mnuvide_0", [&] { runs += 100; }, false);
    table.action("mnuvide_0")->trigger();
    EXPECT_EQ(runs, 112);
}

TEST_F(WindowTest, RowsWaitingForTheirDialogAreHiddenUntilAFeatureGivesThemACommand)
{
    open();
    // "Mémorisation" shows the figures and the export.
    ASSERT_NE(topMenu(*w, "mnumemo"), nullptr);
    EXPECT_TRUE(act("mnumemfig_2")->isVisible());
    EXPECT_TRUE(act("mnumemfig_0")->isVisible());
    EXPECT_TRUE(act("mnumemfig_1")->isVisible());
    EXPECT_TRUE(act("mnupara_2")->isVisible());
    EXPECT_EQ(act("mnumemfig_1")->text(), QStringLiteral("Lire un écran mémorisé"));
    // The parameters dialog gives its row a command: it shows, with its shortcut.
    EXPECT_TRUE(act("mnupara_0")->isVisible());
    EXPECT_EQ(act("mnupara_0")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));

    // A feature's command replaces the one a row had.
    int opened = 0;
    ASSERT_TRUE(w->setCommand(QStringLiteral("mnumemfig_0"), [&] { ++opened; }));
    EXPECT_TRUE(act("mnumemfig_0")->isVisible());
    EXPECT_TRUE(topMenu(*w, "mnumemo")->isVisible());
    trigger("mnumemfig_0");
    EXPECT_EQ(opened, 1);
    st().traceRunning = true;
    trigger("mnumemfig_0");
    st().traceRunning = false;
    EXPECT_EQ(opened, 1);

    // "0)Au choix dans la liste complète" stays first when the list's
    // entries are made again.
    ASSERT_TRUE(w->setCommand(QStringLiteral("mnufa_0"), [&] { ++opened; }));
    w->afmenu();
    QApplication::processEvents();
    const QList<QAction*> graph = shown(w->menu("mnufa"));
    ASSERT_FALSE(graph.isEmpty());
    EXPECT_EQ(graph[0]->text(), QStringLiteral("0)Au choix dans la liste complète"));
    EXPECT_FALSE(graph[0]->data().isValid());
}

TEST_F(WindowTest, FeaturesHearOfClearingAndLabelRequests)
{
    open();
    int cleared = 0;
    QList<QPointF> labels;
    w->addFeature(std::make_unique<RecordingFeature>(&cleared, &labels));
    trigger("mnupara_5"); // "Efface Ecran"
    EXPECT_EQ(cleared, 1);
    // The labels take the request first: a new label waits for its dialog.
    w->placeLabel(1500, 2500);
    EXPECT_EQ(w->labels()->labelCount(), 2);
    EXPECT_TRUE(labels.isEmpty());
}

TEST_F(WindowTest, TheBusyGuardRestoresThePointerHoweverTheScopeEnds)
{
    open();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    try {
        BusyGuard outer(*w);
        {
            BusyGuard inner(*w);
            ASSERT_NE(QApplication::overrideCursor(), nullptr);
        }
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
