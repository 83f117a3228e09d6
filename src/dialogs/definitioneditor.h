#pragma once
// The base of the dialogs where definitions are typed (tipara, ticar, tinu),
// and the pieces the definition dialogs and list windows build their windows with.

#include "dialogs/checkedfield.h"
#include "dialogs/dialogwindow.h"
#include "dialogs/preview.h"
#include "dialogs/recordlist.h"
#include "plot/fieldcheck.h"

#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QBoxLayout;
class QFont;
class QMenuBar;

namespace kal {

struct KindFacts;
enum class DefinitionDialog;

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

} // namespace kal
