// Choosing and creating definition lists: the two submenus of "Fichiers"
// (aflico), the choice of an entry and the creation of a new list
// (crenouveau).

#include "mainwindow/listfiles.h"

#include "mainwindow/tracou.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QMenu>

namespace kal {

// Fills the two list submenus from the .lsu files of two folders, tests and completes typed names,
// and starts work on the list picked or named. An entry carries its position in the menu, and its
// file name as data; chooseList finds it again by that position, the last one meaning creation.
// Both ways end alike: mode, panels, folders and FichierListe_ are set, then debutravail is
// called.
QString listNameRefusal(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Tapez un nom de fichier.");
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("Le nom ne doit pas contenir de caractère de contrôle.");
    }
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("Le nom « %1 » ne doit contenir ni « / » ni « \\ » : "
                              "tapez un nom simple.")
            .arg(name);
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("Le nom « %1 » ne doit pas contenir « .. » : tapez un nom simple.")
            .arg(name);
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("Le nom « %1 » ne doit pas commencer par un point.").arg(name);
    // The limit counts UTF-8 bytes with the suffix: 251 ASCII letters plus ".lsu" make 255 and
    // pass, 252 are refused, and an "é" counts for two.
    if (listName(name).toUtf8().size() > 255)
        return QStringLiteral("Le nom est trop long.");
    return {};
}

QString listName(const QString& name)
{
    // "essai.lsu" is kept, but "essai.LSU" becomes "essai.LSU.lsu".
    if (name.endsWith(QStringLiteral(".lsu")))
        return name;
    return name + QStringLiteral(".lsu");
}

void TRACOU::fillListMenus(QMenu* m, const QString& prefix, const QString& folder, bool space)
{
    // The old entries go first, so that the positions captured below match the menu again.
    // actions() returns its list by value, so removing entries does not disturb the loop.
    for (QAction* a : m->actions())
        menus_.remove(a);
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.lsu")}, QDir::Files,
                                QDir::Name | QDir::IgnoreCase);
    int i = 0;
    for (const QString& f : files) {
        // Qt takes a single "&" in a caption as a mnemonic mark, so it is doubled to show as
        // itself.
        QAction* a = addMenuItem(m, prefix + QLatin1Char('_') + QString::number(i),
                            QString(f).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The file name travels with the entry, not through its caption.
        a->setData(f);
        connect(a, &QAction::triggered, this, [this, space, i] { chooseList(space, i); });
        ++i;
    }
    // The creation entry takes the index after the files: with three files it is entry 3, with
    // none entry 0.
    QAction* created = addMenuItem(m, prefix + QLatin1Char('_') + QString::number(i),
                           QStringLiteral("&Créer nouveau fichier"));
    created->setData(QString());
    connect(created, &QAction::triggered, this, [this, space, i] { chooseList(space, i); });
}

void TRACOU::aflico()
{
    fillListMenus(mnulifi_, QStringLiteral("mnulifi"), paths_.DossierEspaceCourbes, true);
    fillListMenus(mnulico_, QStringLiteral("mnulico"), paths_.DossierPlanCourbes, false);
}

void TRACOU::chooseList(bool space, int i)
{
    if (busy())
        return;
    QMenu* m = space ? mnulifi_ : mnulico_;
    const QList<QAction*> entries = m->actions();
    if (i < 0 || i >= entries.size())
        return;
    if (i == entries.size() - 1) {
        crenouveau(space);
        return;
    }
    // debutravail takes no argument: the mode, the folders and the file name are put in place
    // before the call.
    st_.setSpaceMode(space);
    showPanels();
    DossierCourbes_ = space ? paths_.DossierEspaceCourbes : paths_.DossierPlanCourbes;
    DossierFig_ = space ? paths_.DossierEspaceFig : paths_.DossierPlanFig;
    FichierListe_ = entries[i]->data().toString();
    debutravail();
}

void TRACOU::crenouveau(bool space)
{
    if (busy())
        return;
    QString name;
    // Asks again after each refusal, until a name passes or the user gives up; the state changes
    // only after the loop.
    for (;;) {
        const std::optional<QString> answer =
            inputText(QStringLiteral("tapez un nom simple"),
                      QStringLiteral("Je rajouterai si nécessaire l'extention .lsu"), QString());
        // Cancelled, or nothing typed: nothing is created and nothing changes.
        if (!answer || answer->trimmed().isEmpty())
            return;
        const QString refusals = listNameRefusal(*answer);
        if (refusals.isEmpty()) {
            name = *answer;
            break;
        }
        message(refusals);
    }
    st_.setSpaceMode(space);
    showPanels();
    DossierCourbes_ = space ? paths_.DossierEspaceCourbes : paths_.DossierPlanCourbes;
    DossierFig_ = space ? paths_.DossierEspaceFig : paths_.DossierPlanFig;
    FichierListe_ = listName(name);
    debutravail();
    // The submenus are read again from the folders once the work on the new list has started.
    aflico();
}

} // namespace kal
