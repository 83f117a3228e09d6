#pragma once
// The kinds of definition a list record can hold, and what the program knows
// about each: its code in the file, how its text is laid out and cut into
// fields, how many variables its formulas take, what the definition dialogs
// show for it and which plotter draws it. One row per kind: code that needs
// one of these facts reads it here instead of testing codes by number.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kal {

// The kinds the definition dialogs write, by their code in the file.
enum class RecordKind : std::int16_t {
    CurveYX = 0,       // y = f(x), in the plane
    CurveT = 1,        // x, y, z = f1(t), f2(t), f3(t)
    SurfaceAT = 2,     // x, y, z = f1(a,t), f2(a,t), f3(a,t)
    PolarT = 3,        // radius, longitude, azimuth of t
    PolarAT = 4,       // radius, longitude, azimuth of (a,t)
    Line = 5,          // D(M,u)
    PlanePoint = 6,    // P(M,u,v)
    PlaneEquation = 7, // ax+by+cz+d=0 (a line ax+by+c=0 in the plane)
    Segment = 8,       // [MN]
    Point = 9,         // M
    CloudX = 14,       // g(x) < f(x) < h(x)
    CloudXY = 15,      // g(x,y) < f(x,y) < h(x,y)
};

constexpr std::int16_t codeOf(RecordKind g) { return static_cast<std::int16_t>(g); }

// How a record's text holds its fields.
enum class Layout {
    Single,   // the whole text is the formula: caption + f
    Formulas, // caption1 + f1 "][" caption2 + f2 ["][" caption3 + f3]; the third in space only
    Object,   // prefix ":[" then the fields joined by "][", then "]"
    Cloud,    // g "<" f "<" h
};

// The plotter that draws a kind (the plot engine maps each to its routine).
enum class Plotter {
    CurveYX,
    CurveT,
    SurfaceAT,
    PolarT,
    PolarAT,
    Line,
    PlanePoint,
    PlaneEquation,
    Segment,
    Point,
    Cloud, // followed by a beep
};

// The definition dialog whose kind menu offers a kind.
enum class DefinitionDialog {
    None,
    Functions, // formulas of one or two parameters
    Objects,   // lines, planes, segments, points
    Clouds,    // double inequalities
};

struct KindFacts {
    std::int16_t code;
    Layout layout;
    std::int8_t fieldsInSpace; // fields the text holds (formulas or object fields)
    std::int8_t fieldsInPlane;
    // Variables of its formulas (1, 2 or 3); 0 when the fields are points,
    // vectors or an equation, read by the object plotters.
    std::int8_t variables;
    bool keepsEquation; // its field is an equation, prepared without dropping its "="
    bool planeOnly;     // traced in the plane only
    bool spaceOnly;     // offered in space only
    bool drawsRadius;   // AvecRayon draws the radius to its marked points
    Plotter plotter;

    DefinitionDialog dialog;
    std::int8_t menuIndex; // item of the dialog's kind menu, -1 when none
    QStringView menuCaption = {};
    QStringView menuCaptionPlane = {}; // empty when the item is hidden in the plane
    // Functions: the caption in front of each formula field, which the record
    // also stores before each formula ("x=f1(t)="). Empty for the fields a
    // kind does not have.
    std::array<QStringView, 3> fieldCaptions = {};
    // Objects and clouds: the caption of the frame around the fields.
    QStringView frameCaption = {};
    QStringView frameCaptionPlane = {};
    // Objects: the literal text before the first field ("D(M,u):[").
    QStringView prefix = {};
    QStringView prefixPlane = {};
    // Functions and clouds: the kind's name in a script (kindNames).
    QStringView scriptName = {};

    int fieldCount(bool inSpace) const { return inSpace ? fieldsInSpace : fieldsInPlane; }
    QString menuCaptionIn(bool inSpace) const
    {
        return (inSpace ? menuCaption : menuCaptionPlane).toString();
    }
    QString frameCaptionIn(bool inSpace) const
    {
        return (inSpace ? frameCaption : frameCaptionPlane).toString();
    }
    QString prefixIn(bool inSpace) const { return (inSpace ? prefix : prefixPlane).toString(); }
    // Whether the dialog's menu shows the kind in this mode.
    bool offeredIn(bool inSpace) const { return inSpace || !spaceOnly; }
};

// The twelve kinds, in code order.
std::span<const KindFacts> allKinds();

const KindFacts& kindFacts(RecordKind g);
// The facts for any code read from a file. Codes 10 to 13 (never written) are
// read as objects of one field and drawn as a cloud; codes 16 and above as
// clouds. Nothing for a negative code.
const KindFacts* kindFacts(int code);
// The kind of a code the dialogs write; nothing for any other code.
std::optional<RecordKind> recordKindOf(int code);

// The kinds of a dialog's menu, in menu order (every item, including one
// hidden in the plane: see KindFacts::menuCaptionPlane).
std::vector<const KindFacts*> dialogKinds(DefinitionDialog d);

// The mode a kind's name in a script stands for.
enum class NamedMode {
    Either, // the kind is written and drawn in both
    Plane,  // in the plane only (the name of that mode's caption)
    Space,  // in space only
};

struct KindName {
    QString name;
    const KindFacts* kind;
    NamedMode mode;
    // The caption of the dialog's menu item the name stands for.
    QString caption() const
    {
        return kind->menuCaptionIn(mode != NamedMode::Plane);
    }
};

// The names a script gives the kinds of the definition dialogs
// (kalimbre-cli add and render --def): the functions and the clouds by
// their scriptName, the objects by the first word of their menu caption in
// lower case, with "-eq" for an equation, named for each mode when the
// caption is not the same in both ("droite-eq" in the plane, "plan-eq" in
// space). In code order.
std::vector<KindName> kindNames();
std::optional<KindName> kindNamed(QStringView name);

// The record text of a definition from the fields as typed: each field has
// its brackets made parentheses (crochets) and its blanks trimmed, then the
// fields are joined by the layout's captions and separators. Only the first
// fieldCount(inSpace) fields are read; missing ones count as empty.
QString composeText(const KindFacts& k, const QStringList& fields, bool inSpace);

// Cuts a record text (trailing blanks allowed) into its fields as they stand
// in the text, unprepared; unused fields are empty. Nothing when the text
// lacks the separators its kind needs: formulas two "][" in space, one in the
// plane; objects ":[" and the closing "]", one "][" for two fields and two
// for three; clouds two "<".
std::optional<std::array<QString, 3>> splitText(const KindFacts& k, const QString& text,
                                                bool inSpace);

} // namespace kal
