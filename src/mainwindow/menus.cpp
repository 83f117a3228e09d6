// The menu bar of the main window, as one table of rows. A command row with
// no command yet (a dialog still to come) stays hidden until a feature gives
// it one (setCommand).

#include "mainwindow/tracou.h"

#include "mainwindow/gestures.h"
#include "mainwindow/menutable.h"
#include "mainwindow/motion.h"
#include "plot/paramfile.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kal {

// Describes the whole menu bar as a vector of rows, which buildMenus hands to the MenuTable; the
// window then keeps pointers to the menus it refills or watches later. Rows are appended in the
// order shown, and groups of choices are generated from caption lists. The commands capture this
// and read members such as rotations_ and gestures_ only when an item is chosen, so the rows must
// not outlive the window. The short methods at the end pass lookups, run-time items and late
// commands on to the same table.
std::vector<MenuRow> TRACOU::menuRows()
{
    using R = MenuRow;
    const auto ctrl = [](int key) { return QKeySequence(Qt::CTRL | key); };
    const QString separator(19, QLatin1Char('_'));
    // A row gives kind, menu, name, caption, shortcut, command, submenu, whileBusy and checked, in
    // that order. Trailing fields left out keep their defaults, and the empty braces before a
    // submenu name stand for the shortcut and the command. "Quitter" sets whileBusy, so it works
    // during a trace. A Submenu row may name a menu filled further down: "mnupara_6" opens
    // "mnucl", whose rows come from addChoices. The list entries "mnulifi_0" and "mnulico_0" are
    // replaced when aflico refills these menus.
    std::vector<MenuRow> t = {
        {R::Menu, {}, "mnus", "Fichiers"},
        {R::Command, "mnus", "mnustp_0", "Quitter", ctrl(Qt::Key_X), [this] { quit(); }, {},
         true},
        {R::Separator, "mnus", "mnustp_1", separator},
        {R::Submenu, "mnus", "mnustp_2", "Choisir un fichier espace", {}, {}, "mnulifi"},
        {R::Separator, "mnus", "mnustp_3", separator},
        {R::Submenu, "mnus", "mnustp_4", "Choisir un fichier plan", {}, {}, "mnulico"},
        {R::Separator, "mnus", "mnustp_5", separator},
        {R::Info, "mnulifi", "mnulifi_0", DefaultSpaceList},
        {R::Info, "mnulico", "mnulico_0", DefaultPlaneList},

        // Given their commands and captions by the history.
        {R::Menu, {}, "mnued", "Édition"},
        {R::Command, "mnued", "mnuannule", "Annuler", ctrl(Qt::Key_Z)},
        {R::Command, "mnued", "mnuretablit", "Rétablir", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},

        {R::Menu, {}, "mnufo", "DISPONIBLES"},
        {R::Info, "mnufo", "mnufoc_0", "polynôme,rationnelle,partie entière E( )"},
        {R::Info, "mnufo", "mnufoc_1", "sin,cos,tan,cotan,Arcsin,Arccos,Arctan,Arccotan"},
        {R::Info, "mnufo", "mnufoc_2", "exp,ln,log,sinh,cosh,tanh,cotanh"},
        {R::Info, "mnufo", "mnufoc_3", "Arcsinh,Arccosh,Arctanh,Arccotanh"},

        {R::Menu, {}, "mnupar", "PARAMETRER"},
        {R::Info, "mnupar", "mnupari", "Choisissez bien"},
        {R::Command, "mnupar", "mnupara_0", "le repère", ctrl(Qt::Key_R)},
        {R::Command, "mnupar", "mnupara_1", "les Couleurs", ctrl(Qt::Key_C)},
        {R::Command, "mnupar", "mnupara_2", "InversionVidéo", ctrl(Qt::Key_I),
         [this] { invertVideo(); }},
        {R::Command, "mnupar", "mnupara_3", "TraceRepère", ctrl(Qt::Key_T),
         [this] { drawAxes(); }},
        {R::Command, "mnupar", "mnupara_4", "EffaceRepère", ctrl(Qt::Key_S),
         [this] { eraseAxes(); }},
        {R::Command, "mnupar", "mnupara_5", "Efface Ecran", ctrl(Qt::Key_E),
         [this] { clearScreen(); }},
        {R::Submenu, "mnupar", "mnupara_6", "Tracer la courbe en", {}, {}, "mnucl"},
        {R::Submenu, "mnupar", "mnupara_7", "Tracer les tangentes en", {}, {}, "mnuct"},
        {R::Command, "mnupar", "mnupara_8", "Elaguer fonctions"},
        {R::Submenu, "mnupar", "mnupara_10", "BOUCLES", {}, {}, "mnuper"},
        {R::Submenu, "mnupar", "mnurendus", "Rendu des surfaces", {}, {}, "mnurendu"},
        {R::Submenu, "mnupar", "mnumet", "Comment Tracer?", {}, {}, "mnuchcol"},
        {R::Submenu, "mnupar", "mnuipr", "Imprimante", {}, {}, "mnuipo"},
    };

    // The check-mark groups: their handlers refuse a choice made while a
    // trace runs and put the marks back themselves.
    const QStringList colourNames = {"Noir", "Rouge", "Vert", "Bleu", "Jaune", "Blanc"};
    // F1 to F3 alone put the section plane through the last point (they
    // are not shortcuts of "Noir", "Rouge" and "Vert": F1 would make the next
    // curve invisible on the black background).
    QList<QKeySequence> fcl = {{}, {}, {}}, fct;
    // fcl starts with three empty sequences, so the keys added here fall on indices 3 to 5: F4 is
    // "Bleu", F5 "Jaune", F6 "Blanc". fct gets all six with Ctrl, from Ctrl+F1 for "Noir" to
    // Ctrl+F6 for "Blanc".
    for (int k : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6}) {
        if (k > Qt::Key_F3)
            fcl << QKeySequence(k);
        fct << ctrl(k);
    }
    // The last argument lets the handler run during a trace. Without it the choice would be
    // ignored while Qt had already moved the check mark, and nothing would put it back.
    addChoices(t, "mnucl", "mnucl", colourNames, fcl, [this](int i) { curveColour(i); }, true);
    addChoices(t, "mnuct", "mnuct", colourNames, fct, [this](int i) { tangentColour(i); }, true);
    // Four captions but three shortcuts: the fourth choice is reached from the menu only.
    addChoices(t, "mnuper", "mnuper",
               {"a1..(t1...t2)..a2", "t1..(a1...a2)..t2", "les deux(=>treilli)",
                "Les deux(=>treille rouge ,vert)"},
               {QKeySequence(Qt::Key_F7), QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F9)},
               [this](int i) { loops(i); }, true);
    addChoices(t, "mnuchcol", "mnuchcol",
               {"Couleurs définies sans mémorisation", "Couleurs définies avec mémorisation",
                "Couleurs déjà mémorisées"},
               {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F1),
                QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F2),
                QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F3)},
               [this](int i) { traceMode(i); }, true);
    addChoices(t, "mnuipo", "mnuipo", {"Portrait", "Paysage"}, {},
               [this](int i) { orientation(i); }, true);
    addChoices(t, "mnurendu", "mnurendu", {"Fil de fer", "Faces cachées", "Surface éclairée"}, {},
               [this](int i) { surfaceRendering(i); }, true);
    // Sets the starting mark of three groups: colours without memorisation, "Paysage" and "Fil de
    // fer". The loop writes checked in every row present, so it has to run before the turn
    // durations are added: later, it would wipe their mark.
    for (MenuRow& r : t)
        r.checked = r.name == QLatin1String("mnuchcol_0") || r.name == QLatin1String("mnuipo_1")
                    || r.name == QLatin1String("mnurendu_0");

    // The choice rows added in between belong to submenus of their own, so on the bar "CREER
    // FONCTIONS" still follows "PARAMETRER". The function rows have no command here and stay
    // hidden until setCommand gives them one.
    const std::vector<MenuRow> next = {
        {R::Menu, {}, "mnut", "CREER FONCTIONS"},
        {R::Command, "mnut", "mnutf_0", "y = f(x) dans le plan"},
        {R::Command, "mnut", "mnutf_1", "x= f1(t):y =f2(t):z = f3(t)", ctrl(Qt::Key_Y)},
        {R::Command, "mnut", "mnutf_2", "x= f1(a,t):y = f2(a,t):z = f3(a,t)"},
        {R::Command, "mnut", "mnutf_3", "R= f1(t):Agh = f2(t):Agv = f3(t)"},
        {R::Command, "mnut", "mnutf_4", "R=f1(a,t):Agh= f2(a,t):Agv=f3(a,t)"},
        {R::Command, "mnut", "mnutf_5", "Nuages d'encadrements"},
        {R::Command, "mnut", "mnutf_6", "Points*Droites*Plans*Segments"},

        {R::Menu, {}, "mnue", "ENVOYER"},
        {R::Submenu, "mnue", "mnuf_0", "LE GRAPHE de", {}, {}, "mnufa"},
        // The entries after this one are rebuilt by afmenu.
        {R::Command, "mnufa", "mnufa_0", "0)Au choix dans la liste complète", ctrl(Qt::Key_L)},
        {R::Command, "mnue", "mnuf_1", "LE MEME REPERE PROPRE", ctrl(Qt::Key_A),
         [this] { sameAxes(); }},
        {R::Command, "mnue", "mnuf_2", "LE REPERE DE BASE(10-10)", ctrl(Qt::Key_B),
         [this] { baseAxes(); }},

        {R::Menu, {}, "mnurota", "ROTATION "},
        {R::Submenu, "mnurota", "mnurotu_0", "Tour complet", {}, {}, "mnuroti"},
        {R::Submenu, "mnurota", "mnurotu_1", "D'un certain angle entre -pi et pi", {}, {},
         "mnurotan"},
        {R::Submenu, "mnurota", "mnurotu_2", "Durée d'un tour", {}, {}, "mnurotd"},
    };
    t.insert(t.end(), next.begin(), next.end());

    // The rotations and the zoom check the busy state themselves.
    const QStringList turns = {"D'axe (Oz) sens +", "D'axe (Oz) sens -", "D'axe (Oy) sens +",
                               "D'axe (Oy) sens -", "D'axe (Ox) sens +", "D'axe (Ox) sens -",
                               "de la vision sens +", "de la vision sens -"};
    // i is captured by value, so each item keeps its own index: "D'axe (Oz) sens +" calls
    // fullTurn(0) and "de la vision sens -" fullTurn(7). Reordering the captions changes the turn
    // each one starts.
    for (int i = 0; i < turns.size(); ++i)
        t.push_back({R::Command, "mnuroti", indexedName("mnuroti", i), turns[i], {},
                     [this, i] { rotations_->fullTurn(i); }, {}, true});
    const QStringList angles = {"Autour de l'axe (zz')", "Autour de l'axe (yy')",
                                "Autour de l'axe (xx')", "Rotation de la tête"};
    // The same scheme with four captions: "Autour de l'axe (zz')" calls askAngle(0), "Rotation de
    // la tête" askAngle(3).
    for (int i = 0; i < angles.size(); ++i)
        t.push_back({R::Command, "mnurotan", indexedName("mnurotan", i), angles[i], {},
                     [this, i] { rotations_->askAngle(i); }, {}, true});

    // A full turn and a roll take 4, 8 or 16 seconds at the display's rate, or
    // go at 5 degrees every 500 ms and 9 degrees every second.
    const std::size_t durationsStart = t.size();
    addChoices(t, "mnurotd", "mnurotd", {"4 s", "8 s", "16 s", "pas à pas"}, {},
               [this](int i) { turnDuration(i); }, true);
    // Begins at the first duration row, so the marks set earlier are left alone. The name ending
    // in DefaultTurnDuration is the one checked: a value of 1 would mark "mnurotd_1", the "8 s"
    // entry.
    for (std::size_t k = durationsStart; k < t.size(); ++k)
        t[k].checked = t[k].name == indexedName("mnurotd", DefaultTurnDuration);

    t.push_back({R::Menu, {}, "mnuz", "ZOOM"});
    const QStringList zooms = {"+ 20%", "-  20%", "x 2", "/ 2"};
    const int zk[4] = {Qt::Key_G, Qt::Key_P, Qt::Key_Q, Qt::Key_U};
    // grossir counts from 1: "+ 20%" sends 1 and "/ 2" sends 4. zk must hold one key per caption,
    // since it is indexed by the same i.
    for (int i = 0; i < zooms.size(); ++i)
        t.push_back({R::Command, "mnuz", indexedName("mnuzo", i), zooms[i], ctrl(zk[i]),
                     [this, i] { gestures_->grossir(i + 1); }, {}, true});
    // "mnuzo_4" and "mnuzo_5" continue the numbering of the loop above, which ends at "mnuzo_3"; a
    // fifth zoom caption there would take a name already used here. The command rows of this block
    // have no command yet, so a menu made of them alone, such as "IMPRIMER", is hidden until a
    // feature supplies one.
    const std::vector<MenuRow> lastRows = {
        {R::Command, "mnuz", "mnuzo_4", "Liste des visibles", ctrl(Qt::Key_V)},
        {R::Command, "mnuz", "mnuzo_5", "Points disponibles", ctrl(Qt::Key_D)},

        {R::Menu, {}, "mnutrace", "Déjà tracé"},
        {R::Info, "mnutrace", "mnutra_0", {}},

        {R::Menu, {}, "mnup", "IMPRIMER"},
        {R::Command, "mnup", "mnuip", "LE GRAPHIQUE"},
        {R::Command, "mnup", "mnuipcop", "Copie d'écran"},

        {R::Menu, {}, "mnumemo", "Mémorisation"},
        {R::Command, "mnumemo", "mnumemfig_0", "Sauver cet écran"},
        {R::Command, "mnumemo", "mnumemfig_1", "Lire un écran mémorisé"},
        {R::Command, "mnumemo", "mnumemfig_2", "Exporter l'image…"},
        {R::Command, "mnumemo", "mnumemfig_3", "Exporter l'animation…"},

        {R::Menu, {}, "mnua", "?"},
        {R::Command, "mnua", "mnuaide_0", "A propos "},
        {R::Command, "mnua", "mnuaide_1", "Fichiers d'aide"},
    };
    t.insert(t.end(), lastRows.begin(), lastRows.end());

    // Shown one line per item under "?". The position matters: the row of dashes is at index 10,
    // and the loop below relies on that number.
    const QStringList helpLines = {
        "Click sur Ecran",
        "Si repère espace ou plan",
        "      B central => paramétrage",
        "      B Central + Shift=>liste courbes tracées",
        "      B droit => menu Zoom ou points",
        "      B droit + Alt => Création Label",
        "Si repère du plan",
        "      B gauche + Shift=> déplacement du repère",
        "      B gauche + Alt=> fenêtre à zoomer",
        "      ****",
        QString(22, QLatin1Char('-')),
        "Click sur un label",
        "      B droit=> Couleur",
        "      B droit +Shift=>Police",
        "      B droit +Ctrl=>Taille",
    };
    // Index 10 becomes a disabled separator, the other lines enabled items that do nothing. A help
    // line inserted before the dashes requires changing the 10.
    for (int i = 0; i < helpLines.size(); ++i)
        t.push_back({i == 10 ? R::Separator : R::Info, "mnua", indexedName("mnuaf", i), helpLines[i]});
    return t;
}

void TRACOU::buildMenus()
{
    // Has to come first: menu() and action() look names up in the tables filled here and give null
    // for a name they do not hold.
    menus_.build(menuBar(), menuRows());
    mnufa_ = menu(QStringLiteral("mnufa"));
    mnutrace_ = menu(QStringLiteral("mnutrace"));
    // These two are the menus that aflico empties and refills, and in which chooseList looks up
    // the entry chosen.
    mnulifi_ = menu(QStringLiteral("mnulifi"));
    mnulico_ = menu(QStringLiteral("mnulico"));
    mnuz_ = menu(QStringLiteral("mnuz"));
    mnupar_ = menu(QStringLiteral("mnupar"));
    // A figure read may have changed the rendering: the mark follows.
    if (QMenu* rendering = menu(QStringLiteral("mnurendu")))
        connect(rendering, &QMenu::aboutToShow, this, [this] { markRendering(); });
    // Puts the empty-captioned item of "Déjà tracé" at the end of mnutra_. A second call of
    // buildMenus would append another one.
    mnutra_.append(action(QStringLiteral("mnutra_0")));
}

// For items made at run time. No command is passed, so the caller connects the returned action
// itself and the table's busy test does not apply to that connection: chooseList, reached this
// way, tests busy() on its own.
QAction* TRACOU::addMenuItem(QMenu* m, const QString& name, const QString& caption,
                        const QKeySequence& shortcut)
{
    return menus_.add(m, name, caption, shortcut);
}

// Null when no item has this name, so a caller unsure of the name tests the result.
QAction* TRACOU::action(const QString& name) const
{
    return menus_.action(name);
}

// Null for an unknown name too; buildMenus tests this before connecting to the rendering menu.
QMenu* TRACOU::menu(const QString& name) const
{
    return menus_.menu(name);
}

// Gives a command to a row built without one, which also shows it. With whileBusy false the
// command is ignored as long as the table's busy function returns true; with true, the command has
// to deal with a running trace itself.
bool TRACOU::setCommand(const QString& name, std::function<void()> command, bool whileBusy)
{
    return menus_.setCommand(name, std::move(command), whileBusy);
}

} // namespace kal
