#pragma once
// The checks of a definition typed field by field, as the definition
// dialogs make them and as the command-line tool makes them on its
// arguments: the live check of each field (its reason and position), and
// the definition the fields compose with what stands in the way of storing
// it.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kal {

struct KindFacts;

// The verdict of the live check of one field.
struct Verdict {
    bool ok = true;
    QString reason;   // French, empty when ok
    int position = 0; // 1-based position in the typed text, 0 when none

    // What the field shows below itself: empty when ok.
    QString text() const;
};

// Number of variables the formulas of a kind are compiled with (1, 2 or 3).
int variablesOfKind(std::int16_t code);

// A typed formula field checked as it will be traced: brackets made
// parentheses, blanks removed, the text after the last "=" kept, compiled
// with the variables of the kind. The position points into the typed text.
// An empty field is right (it traces as 0). In a cloud (codes 14, 15) a "<"
// is refused: it separates the three formulas.
Verdict checkFormula(const QString& typed, std::int16_t code);
// A point or vector field (M(1,2,3), (1,0,0)); empty is right.
Verdict checkPoint(const QString& typed, bool inSpace);
// The equation field of code 7; empty is right.
Verdict checkEquation(const QString& typed);

// Whether a definition text can be stored (at most 300 characters, all of
// them in Windows-1252), with the reason otherwise.
Verdict checkTextField(const QString& text);

// The live check of a field of kind k: a formula for the functions and the
// clouds, the equation for code 7, a point or vector for the other objects.
Verdict checkField(const KindFacts& k, const QString& typed, bool inSpace);

// A definition as the fields of its dialog compose it.
struct DefinitionDraft {
    QString text;                 // the record text (composeText)
    std::vector<Verdict> fields;  // the live check of each field the text holds
    // Why it cannot be stored at all, as the dialog says it (a "<" in a
    // formula of a cloud, a text too long or with a character the list
    // cannot hold); empty when it can.
    QString refusal;
    // The fields (indices into fields) whose wrong verdict the dialog asks
    // about before storing ("enregistrer quand même"): the formulas; the
    // fields of an object are stored as typed.
    std::vector<int> asked;

    // The first asked field whose verdict is wrong, -1 when none.
    int firstWrong() const;
};

// The fields as typed (one per field of the kind in this mode, in the
// order its record text holds them; missing ones count as empty).
DefinitionDraft draftDefinition(const KindFacts& k, const QStringList& fields, bool inSpace);

// The dialog's question about a wrong formula before storing it.
QString incorrectFormulaQuestion(const QString& typed);

} // namespace kal
