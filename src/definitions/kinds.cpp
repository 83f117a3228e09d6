/*
 * Holds the facts of each record kind in constant tables and turns a definition's fields into
 * record text and back. A kind code is looked up through RowOfCode, which gives its row in Kinds;
 * codes without a row are answered by one of two shared entries. The lookups hand out pointers and
 * references into these constants, so callers own nothing and may keep them. composeText and
 * splitText both branch on the layout of the kind they are given, so a change to a separator or
 * bracket in one has to be matched in the other, and records already saved depend on it too.
 */
#include "definitions/kinds.h"

#include "formula/formula.h"

namespace kal {

namespace {

using D = DefinitionDialog;
using L = Layout;
using P = Plotter;

// Row positions matter: RowOfCode refers to them by number (code 14 is row 10), so inserting or
// moving a row means changing that table as well. Field counts must stay within 0 to 3, since
// splitText returns three parts and the formula rows have three captions.
constexpr KindFacts Kinds[] = {
    {.code = 0, .layout = L::Single, .fieldsInSpace = 1, .fieldsInPlane = 1, .variables = 1,
     .keepsEquation = false, .planeOnly = true, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::CurveYX, .dialog = D::Functions, .menuIndex = 0,
     .menuCaption = u"y = f(x) dans le plan uniquement",
     .menuCaptionPlane = u"y = f(x) dans le plan uniquement",
     .fieldCaptions = {u"y = f(x)=", u"", u""},
     .scriptName = u"yx"},
    {.code = 1, .layout = L::Formulas, .fieldsInSpace = 3, .fieldsInPlane = 2, .variables = 1,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::CurveT, .dialog = D::Functions, .menuIndex = 1,
     .menuCaption = u"x =f1(t),y = f2(t),z = f3(t)",
     .menuCaptionPlane = u"x =f1(t),y = f2(t),z = f3(t)",
     .fieldCaptions = {u"x=f1(t)=", u"y=f2(t)=", u"z=f3(t)="},
     .scriptName = u"t"},
    {.code = 2, .layout = L::Formulas, .fieldsInSpace = 3, .fieldsInPlane = 2, .variables = 2,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::SurfaceAT, .dialog = D::Functions, .menuIndex = 2,
     .menuCaption = u"x=f1(a,t),y=f2(a,t),z=f3(a,t)",
     .menuCaptionPlane = u"x=f1(a,t),y=f2(a,t),z=f3(a,t)",
     .fieldCaptions = {u"x=f1(a,t)=", u"y=f2(a,t)=", u"z=f3(a,t)="},
     .scriptName = u"at"},
    {.code = 3, .layout = L::Formulas, .fieldsInSpace = 3, .fieldsInPlane = 2, .variables = 1,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = true,
     .plotter = P::PolarT, .dialog = D::Functions, .menuIndex = 3,
     .menuCaption = u"Rayon,Longitude et Azimut f(t)",
     .menuCaptionPlane = u"Rayon,Longitude et Azimut f(t)",
     .fieldCaptions = {u"R=f1(t)=", u"Agh=f2(t)=", u"Agv=f3(t)="},
     .scriptName = u"polt"},
    {.code = 4, .layout = L::Formulas, .fieldsInSpace = 3, .fieldsInPlane = 2, .variables = 2,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::PolarAT, .dialog = D::Functions, .menuIndex = 4,
     .menuCaption = u"Rayon,Longitude,Azimut f(a,t)",
     .menuCaptionPlane = u"Rayon,Longitude,Azimut f(a,t)",
     .fieldCaptions = {u"R=f1(a,t)=", u"Agh=f2(a,t)=", u"Agv=f3(a,t)="},
     .scriptName = u"polat"},
    {.code = 5, .layout = L::Object, .fieldsInSpace = 2, .fieldsInPlane = 2, .variables = 0,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::Line, .dialog = D::Objects, .menuIndex = 0,
     .menuCaption = u"Droite D(M,u)", .menuCaptionPlane = u"Droite D(M,u)",
     .fieldCaptions = {},
     .frameCaption = u"M(x ,y,z)------------------V(a,b,c)",
     .frameCaptionPlane = u"M(x ,y)------------------V(a,b)",
     .prefix = u"D(M,u):[", .prefixPlane = u"D(M,u):["},
    {.code = 6, .layout = L::Object, .fieldsInSpace = 3, .fieldsInPlane = 3, .variables = 0,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = true, .drawsRadius = false,
     .plotter = P::PlanePoint, .dialog = D::Objects, .menuIndex = 1,
     .menuCaption = u"Plan: P(M,u,v)", .menuCaptionPlane = u"",
     .fieldCaptions = {},
     .frameCaption = u"Plan M(x,y,z) ----u(a,b,c)   et v(e,f,g)",
     .frameCaptionPlane = u"Plan M(x,y,z) ----u(a,b,c)   et v(e,f,g)",
     .prefix = u"P(M,u,v):[", .prefixPlane = u"P(M,u,v):["},
    {.code = 7, .layout = L::Object, .fieldsInSpace = 1, .fieldsInPlane = 1, .variables = 0,
     .keepsEquation = true, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::PlaneEquation, .dialog = D::Objects, .menuIndex = 2,
     .menuCaption = u"Plan: ax+by+cz+d = 0", .menuCaptionPlane = u"Droite: ax+ by + c = 0",
     .fieldCaptions = {},
     .frameCaption = u"Plan: ax+by+cz+d = 0", .frameCaptionPlane = u"Droite: ax+ by + c = 0",
     .prefix = u"Plan:[", .prefixPlane = u"Droite:["},
    {.code = 8, .layout = L::Object, .fieldsInSpace = 2, .fieldsInPlane = 2, .variables = 0,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::Segment, .dialog = D::Objects, .menuIndex = 3,
     .menuCaption = u"Segment [ MN ]", .menuCaptionPlane = u"Segment [ MN ]",
     .fieldCaptions = {},
     .frameCaption = u"M1(x,y,z)----M2(x,y,z)", .frameCaptionPlane = u"M1(x,y)----M2(x,y)",
     .prefix = u"Segment:[", .prefixPlane = u"Segment:["},
    {.code = 9, .layout = L::Object, .fieldsInSpace = 1, .fieldsInPlane = 1, .variables = 0,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::Point, .dialog = D::Objects, .menuIndex = 4,
     .menuCaption = u"Point M(x,y,z)", .menuCaptionPlane = u"Point M(x,y)",
     .fieldCaptions = {},
     .frameCaption = u"M(x,y,z)", .frameCaptionPlane = u"M(x,y)",
     .prefix = u"Point:[", .prefixPlane = u"Point:["},
    {.code = 14, .layout = L::Cloud, .fieldsInSpace = 3, .fieldsInPlane = 3, .variables = 3,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::Cloud, .dialog = D::Clouds, .menuIndex = 0,
     .menuCaption = u"g(x) < f(x) < h(x)", .menuCaptionPlane = u"g(x) < f(x) < h(x)",
     .fieldCaptions = {},
     .frameCaption = u"                  g(x)     <       f(x)        <         h(x)",
     .frameCaptionPlane = u"                  g(x)     <       f(x)        <         h(x)",
     .scriptName = u"nuage"},
    {.code = 15, .layout = L::Cloud, .fieldsInSpace = 3, .fieldsInPlane = 3, .variables = 3,
     .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
     .plotter = P::Cloud, .dialog = D::Clouds, .menuIndex = 1,
     .menuCaption = u"g(x,y) < f(x,y) < h(x,y)", .menuCaptionPlane = u"g(x,y) < f(x,y) < h(x,y)",
     .fieldCaptions = {},
     .frameCaption = u"                 g(x,y)    <       f(x,y)      <       h(x,y)",
     .frameCaptionPlane = u"                 g(x,y)    <       f(x,y)      <       h(x,y)",
     .scriptName = u"nuage2"},
};

// Codes no dialog writes. 10 to 13 are read with the rule of the objects (one
// field) and drawn as clouds; 16 and above are clouds.
constexpr KindFacts UnlistedObject = {
    .code = 10, .layout = L::Object, .fieldsInSpace = 1, .fieldsInPlane = 1, .variables = 3,
    .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
    .plotter = P::Cloud, .dialog = D::None, .menuIndex = -1};
// One entry serves every code from 16 up, so its own code stays 16 even when it is returned for
// 40. Take the real number from the record, not from here; the same goes for UnlistedObject, which
// says 10 for 10 to 13.
constexpr KindFacts UnlistedCloud = {
    .code = 16, .layout = L::Cloud, .fieldsInSpace = 3, .fieldsInPlane = 3, .variables = 3,
    .keepsEquation = false, .planeOnly = false, .spaceOnly = false, .drawsRadius = false,
    .plotter = P::Cloud, .dialog = D::None, .menuIndex = -1};

// Row of each code 0..15 in Kinds (-1: none).
constexpr int RowOfCode[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1, -1, -1, 10, 11};

// splitText skips this separator by adding 2 to its position, so its length is part of the format.
// In an object's text it also closes one bracketed field and opens the next.
const QString Separator = QStringLiteral("][");

} // namespace

// Gives only the kinds that have a row; the entries for unlisted codes are left out.
std::span<const KindFacts> allKinds()
{
    return Kinds;
}

// Indexes without a check, so g must be a kind that has a row. A number read from a record should
// go through recordKindOf or the int overload first.
const KindFacts& kindFacts(RecordKind g)
{
    return Kinds[RowOfCode[codeOf(g)]];
}

// Null only for a negative code. For example 7 gives its own row, 12 has -1 in RowOfCode and gives
// UnlistedObject, and 16 or 300 gives UnlistedCloud.
const KindFacts* kindFacts(int code)
{
    if (code < 0)
        return nullptr;
    if (code < 16)
        return RowOfCode[code] >= 0 ? &Kinds[RowOfCode[code]] : &UnlistedObject;
    return &UnlistedCloud;
}

// Stricter than kindFacts(int): 12 and 16 get facts there but nothing here, because they have no
// row. A value returned here can therefore be used to index the table.
std::optional<RecordKind> recordKindOf(int code)
{
    if (code < 0 || code >= 16 || RowOfCode[code] < 0)
        return std::nullopt;
    return static_cast<RecordKind>(code);
}

// Builds the list afresh on each call, in table order. An object's name is derived from its menu
// caption, so rewording a caption can rename the kind for scripts; the other kinds carry a fixed
// scriptName.
std::vector<KindName> kindNames()
{
    std::vector<KindName> out;
    for (const KindFacts& k : Kinds) {
        if (k.dialog == DefinitionDialog::Objects) {
            // The first word of the menu's caption ("Droite: ax+ by + c = 0"
            // is "droite-eq"), once per mode when the two differ.
            const auto nameIn = [&k](bool inSpace) {
                QString word = k.menuCaptionIn(inSpace).section(QLatin1Char(' '), 0, 0).toLower();
                word.remove(QLatin1Char(':'));
                // Without the suffix, code 7 would yield "plan" and "droite", which codes 6 and 5
                // already use.
                return k.keepsEquation ? word + QStringLiteral("-eq") : word;
            };
            const QString space = nameIn(true);
            // Tested before the plane name is made: a kind for space only has an empty plane
            // caption, which would give an empty name.
            if (k.spaceOnly) {
                out.push_back({space, &k, NamedMode::Space});
            } else if (const QString plane = nameIn(false); plane == space) {
                out.push_back({space, &k, NamedMode::Either});
            } else {
                // Code 7 comes here: "droite-eq" in the plane and "plan-eq" in space, two names
                // sharing one row.
                out.push_back({plane, &k, NamedMode::Plane});
                out.push_back({space, &k, NamedMode::Space});
            }
        } else if (!k.scriptName.isEmpty()) {
            out.push_back({k.scriptName.toString(), &k,
                           k.planeOnly ? NamedMode::Plane : NamedMode::Either});
        }
    }
    return out;
}

// The match is exact, and object names are lower case, so "Droite" finds nothing while "droite"
// does.
std::optional<KindName> kindNamed(QStringView name)
{
    for (KindName& n : kindNames())
        if (n.name == name)
            return std::move(n);
    return std::nullopt;
}

std::vector<const KindFacts*> dialogKinds(DefinitionDialog d)
{
    std::vector<const KindFacts*> out;
    // Unlisted codes carry None, which stands for no dialog at all, so it gets an empty list.
    if (d == DefinitionDialog::None)
        return out;
    for (const KindFacts& k : Kinds)
        if (k.dialog == d)
            out.push_back(&k);
    return out; // Kinds is in code order, which is menu order in every dialog
}

// Builds the record text from the fields, without padding or a length check; ListRecord::setText
// does both. Segment in space with fields "0,0,0" and "1,1,1", if crochets leaves them as they
// are, becomes "Segment:[0,0,0][1,1,1]".
QString composeText(const KindFacts& k, const QStringList& fields, bool inSpace)
{
    const int n = k.fieldCount(inSpace);
    auto field = [&](int i) {
        // A list shorter than the kind's field count is accepted: the missing fields are written
        // empty, so the separators are still all there. Extra fields are ignored.
        return i < fields.size() ? crochets(fields[i]).trimmed() : QString();
    };
    QString text;
    switch (k.layout) {
    case Layout::Single:
    case Layout::Formulas:
        for (int i = 0; i < n; ++i) {
            if (i)
                text += Separator;
            text += k.fieldCaptions[std::size_t(i)].toString() + field(i);
        }
        break;
    case Layout::Object:
        text = k.prefixIn(inSpace);
        for (int i = 0; i < n; ++i) {
            if (i)
                text += Separator;
            text += field(i);
        }
        text += QLatin1Char(']');
        break;
    case Layout::Cloud:
        for (int i = 0; i < n; ++i) {
            if (i)
                text += QLatin1Char('<');
            text += field(i);
        }
        break;
    }
    return text;
}

// Cuts record text by the layout of k. Captions such as "x=f1(t)=" are not removed, and except for
// objects the padding blanks stay too, so the parts are not yet the bare fields that composeText
// was given. Parts the kind does not use are left empty.
std::optional<std::array<QString, 3>> splitText(const KindFacts& k, const QString& text,
                                                bool inSpace)
{
    std::array<QString, 3> f;
    switch (k.layout) {
    case Layout::Single:
        f[0] = text;
        return f;

    case Layout::Formulas: {
        const qsizetype p = text.indexOf(Separator);
        if (p < 0)
            return std::nullopt;
        // In "x][y][z" p is 1 and the search resumes at 3, so q is 4 and the parts are "x", "y"
        // and "z". In space both separators are required; in the plane the first is enough.
        const qsizetype q = text.indexOf(Separator, p + 2);
        f[0] = text.left(p);
        if (inSpace) {
            if (q < 0)
                return std::nullopt;
            f[1] = text.mid(p + 2, q - p - 2);
            f[2] = text.mid(q + 2);
        } else {
            // In the plane the z formula, when present, is left out.
            f[1] = q < 0 ? text.mid(p + 2) : text.mid(p + 2, q - p - 2);
        }
        return f;
    }

    case Layout::Object: {
        // Record text is padded with blanks to 300 characters, so the closing bracket is last only
        // after trimming.
        const QString t = text.trimmed();
        // The fields start after the last ":[", so a field must not contain that pair. The words
        // before it are not compared with the kind's prefix.
        const qsizetype a = t.lastIndexOf(QStringLiteral(":["));
        if (a < 0 || !t.endsWith(QLatin1Char(']')))
            return std::nullopt;
        const qsizetype start = a + 2;
        const qsizetype last = t.size() - 1; // the closing "]"
        if (last < start)
            return std::nullopt;
        // For "D(M,u):[0,0,0][1,0,0]" start is 8, b is 13 and last is 20: the first field is the 5
        // characters from 8, the second the 5 from 15. An empty pair of brackets is accepted and
        // gives an empty field.
        const int n = k.fieldCount(inSpace);
        const qsizetype b = t.indexOf(Separator, start);
        const qsizetype c = b < 0 ? -1 : t.indexOf(Separator, b + 2);
        if ((n >= 2 && b < 0) || (n >= 3 && c < 0))
            return std::nullopt;
        // A field ends at the next separator when there is one, even if the kind needs no more
        // fields; whatever follows the last needed field is ignored.
        f[0] = t.mid(start, (b < 0 ? last : b) - start);
        if (n >= 2)
            f[1] = t.mid(b + 2, (c < 0 ? last : c) - (b + 2));
        if (n >= 3)
            f[2] = t.mid(c + 2, last - (c + 2));
        return f;
    }

    case Layout::Cloud: {
        const qsizetype p = text.indexOf(QLatin1Char('<'));
        if (p < 0)
            return std::nullopt;
        // Only the first two "<" divide the text: "1<x<5" gives "1", "x" and "5", and any later
        // "<" stays in the third part.
        const qsizetype q = text.indexOf(QLatin1Char('<'), p + 1);
        if (q < 0)
            return std::nullopt;
        f[0] = text.left(p);
        f[1] = text.mid(p + 1, q - p - 1);
        f[2] = text.mid(q + 1);
        return f;
    }
    }
    // Every case above returns by itself, so only a layout not listed there gets this far.
    return std::nullopt;
}

} // namespace kal
