/*
 * One constant table ties each plot setting to its PlotState member and to its places in the
 * parameters file, the figure file, the dialog and the memory rows. The lookups hand out pointers
 * into that table, so a setting is described in one row and found by name, line or control. Values
 * travel as double whatever the member's type: value reads, converted rounds and tests the range,
 * set stores what converted accepted. rowOfSettings and applyRow carry the settings to and from a
 * memory row. readFieldText turns typed text into a number and checkFieldValue judges it, both
 * without writing to the state.
 */
#include "plot/plotfields.h"

#include "formula/formula.h"
#include "formula/number.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace kal {

namespace {

using T = FieldType;
using C = DialogControl;
using F = Fallback;
using S = PlotState;

// A field that does not key the traces the point cache keeps.
constexpr PlotField outOfTraceKey(PlotField f)
{
    // f is a copy taken by value, so the row enters the table with its flag already cleared and
    // Fields can stay constexpr.
    f.inTraceKey = false;
    return f;
}

// One row per field. File: line, position, read back. Figure: line,
// position. Dialog: control, index, caption, fallback, shown in the plane,
// shown in space. Memory column, non-zero.
constexpr PlotField Fields[] = {
    // Line 1
    {"Xmin", T::Double, &S::Xmin, 1, 0, true, 3, 0, C::Text, 0, u"<x<", F::PointX, true, true},
    {"Xmax", T::Double, &S::Xmax, 1, 1, true, 3, 1, C::Text, 1, u"<x<", F::PointX, true, true},
    {"Ymin", T::Double, &S::Ymin, 1, 2, true, 3, 2, C::Text, 2, u"<y<", F::PointY, true, true},
    {"Ymax", T::Double, &S::Ymax, 1, 3, true, 3, 3, C::Text, 3, u"<y<", F::PointY, true, true},
    {"Zmin", T::Single, &S::Zmin, 1, 4, true, 3, 4, C::Text, 4, u"<z<", F::PointZ, false, true},
    {"Zmax", T::Double, &S::Zmax, 1, 5, true, 3, 5, C::Text, 5, u"<z<", F::PointZ, false, true},
    // Line 2
    {"Tmin", T::Double, &S::Tmin, 2, 0, true, 0, 0, C::Text, 6, u"<t<", F::ParamT, true, true,
     MemCol::Tmin},
    {"Tmax", T::Double, &S::Tmax, 2, 1, true, 0, 0, C::Text, 7, u"<t<", F::ParamT, true, true,
     MemCol::Tmax},
    {"PasT", T::Double, &S::PasT, 2, 2, true, 0, 0, C::Text, 10, u"pas de t", F::ParamT, true,
     true, MemCol::PasT, true},
    {"Amin", T::Double, &S::Amin, 2, 3, true, 0, 0, C::Text, 8, u"<a<", F::ParamA, true, true,
     MemCol::Amin},
    {"Amax", T::Double, &S::Amax, 2, 4, true, 0, 0, C::Text, 9, u"<a<", F::ParamA, true, true,
     MemCol::Amax},
    {"PasA", T::Double, &S::PasA, 2, 5, true, 0, 0, C::Text, 11, u"pas de a", F::ParamA, true,
     true, MemCol::PasA, true},
    // Line 3
    {"NbrCalX", T::Double, &S::NbrCalX, 3, 0, true, 0, 0, C::Text, 12, u"nbr cal x", F::ParamA,
     true, true, MemCol::NbrCalX, true},
    {"NbrCalY", T::Double, &S::NbrCalY, 3, 1, true, 0, 0, C::Text, 13, u"nbr cal y", F::ParamA,
     true, true, MemCol::NbrCalY, true},
    {"NbrCalZ", T::Double, &S::NbrCalZ, 3, 2, true, 0, 0, C::Text, 14, u"nbr cal z", F::ParamA,
     false, true, MemCol::NbrCalZ, true},
    outOfTraceKey({"Xviseur", T::Double, &S::Xviseur, 3, 3, true, 4, 0, C::Text, 15, u"Xviseur",
                   F::PointX, false, true}),
    outOfTraceKey({"Yviseur", T::Double, &S::Yviseur, 3, 4, true, 4, 1, C::Text, 16, u"Yviseur",
                   F::PointY, false, true}),
    outOfTraceKey({"Zviseur", T::Single, &S::Zviseur, 3, 5, true, 4, 2, C::Text, 17, u"Zviseur",
                   F::PointZ, false, true}),
    // Line 4
    outOfTraceKey({"PasRota", T::Single, &S::PasRota, 4, 0, true, 4, 3, C::Text, 18, u"Pas Rota",
                   F::PointZ, false, true}),
    outOfTraceKey({"Xdirection", T::Double, &S::Xdirection, 4, 1, true, 4, 4, C::Text, 19,
                   u"Xdirection", F::PointX, false, true}),
    outOfTraceKey({"Ydirection", T::Double, &S::Ydirection, 4, 2, true, 4, 5, C::Text, 20,
                   u"Ydirection", F::PointY, false, true}),
    outOfTraceKey({"Zdirection", T::Double, &S::Zdirection, 4, 3, true, 4, 6, C::Text, 21,
                   u"Zdirection", F::PointZ, false, true}),
    outOfTraceKey({"Rotadir", T::Double, &S::Rotadir, 4, 4, true, 4, 7, C::Text, 22, u"Rotadir",
                   F::PointZ, true, true}),
    {"RepereOrthonorme", T::Flag, &S::RepereOrthonorme, 4, 5, true, 0, 0, C::Check, 0,
     u"Repère Orthonormé", F::None, true, false, MemCol::RepereOrthonorme},
    {"TraceContinu", T::Flag, &S::TraceContinu, 4, 6, true, 0, 0, C::Check, 1,
     u"Tracé continu(...pointillés..)", F::None, true, true, MemCol::TraceContinu},
    {"SegmentTangent", T::Flag, &S::SegmentTangent, 4, 7, true, 0, 0, C::Check, 11,
     u"Avec segment tangeant", F::None, true, true},
    // Line 5
    {"ProjXOy", T::Flag, &S::ProjXOy, 5, 0, true, 0, 0, C::Check, 2, u"Proj/xOy", F::None, false,
     true, MemCol::ProjXOy},
    {"ProjXOz", T::Flag, &S::ProjXOz, 5, 1, true, 0, 0, C::Check, 3, u"Proj/xOz", F::None, false,
     true, MemCol::ProjXOz},
    {"ProjYOz", T::Flag, &S::ProjYOz, 5, 2, true, 0, 0, C::Check, 4, u"Proj/yOz", F::None, false,
     true, MemCol::ProjYOz},
    {"ProjOx", T::Flag, &S::ProjOx, 5, 3, true, 0, 0, C::Check, 5, u"Proj/ (Ox)", F::None, true,
     true, MemCol::ProjOx},
    {"ProjOy", T::Flag, &S::ProjOy, 5, 4, true, 0, 0, C::Check, 6, u"Proj/(Oy)", F::None, true,
     true, MemCol::ProjOy},
    {"ProjOz", T::Flag, &S::ProjOz, 5, 5, true, 0, 0, C::Check, 7, u"Proj/(Oz)", F::None, false,
     true, MemCol::ProjOz},
    {"AxesVisibles", T::Flag, &S::AxesVisibles, 5, 6, true, 5, 3, C::Check, 8, u"Axes Visibles",
     F::None, true, true},
    {"AvecRayon", T::Flag, &S::AvecRayon, 5, 7, true, 0, 0, C::Check, 9, u"Avec Rayon(si f pol)",
     F::None, true, true, MemCol::AvecRayon},
    {"FondBlanc", T::Flag, &S::FondBlanc, 5, 8, true, 5, 2, C::Check, 10,
     u"Fond blanc,axes noirs", F::None, true, true},
    // Line 6: written, only the pause is read back.
    {"Pause", T::Int16, &S::Pause, 6, 0, true, 0, 0, C::Text, 23, u"Pause en millisecondes",
     F::PointZ, true, true, MemCol::Pause},
    {"OrdreBoucles", T::Order, &S::OrdreBoucles, 6, 1, false, 0, 0, C::Option, 0, u"", F::None,
     true, true, MemCol::OrdreBoucles},
    {"Moirure", T::Boolean, &S::Moirure, 6, 2, false, 0, 0, C::Moire, 0, u"Avec moirure(15coul)",
     F::None, true, true, MemCol::Moirure},
    // Colours: not in the parameters file, kept in each MemCourbes row.
    {"CouleurTrace", T::Colour, &S::CouleurTrace, 0, 0, false, 0, 0, C::None, -1, u"", F::None,
     false, false, MemCol::CouleurTrace},
    {"CouleurProjOx", T::Colour, &S::CouleurProjOx, 0, 0, false, 0, 0, C::None, -1, u"", F::None,
     false, false, MemCol::CouleurProjOx},
    {"CouleurProjOy", T::Colour, &S::CouleurProjOy, 0, 0, false, 0, 0, C::None, -1, u"", F::None,
     false, false, MemCol::CouleurProjOy},
    {"CouleurProjOz", T::Colour, &S::CouleurProjOz, 0, 0, false, 0, 0, C::None, -1, u"", F::None,
     false, false, MemCol::CouleurProjOz},
    {"CouleurProjXOy", T::Colour, &S::CouleurProjXOy, 0, 0, false, 0, 0, C::None, -1, u"",
     F::None, false, false, MemCol::CouleurProjXOy},
    {"CouleurProjXOz", T::Colour, &S::CouleurProjXOz, 0, 0, false, 0, 0, C::None, -1, u"",
     F::None, false, false, MemCol::CouleurProjXOz},
    {"CouleurProjYOz", T::Colour, &S::CouleurProjYOz, 0, 0, false, 0, 0, C::None, -1, u"",
     F::None, false, false, MemCol::CouleurProjYOz},
    {"CouleurTang", T::Colour, &S::CouleurTang, 0, 0, false, 0, 0, C::None, -1, u"", F::None,
     false, false, MemCol::CouleurTang},
    {"CouleurRayon", T::Colour, &S::CouleurRayon, 0, 0, false, 0, 0, C::None, -1, u"", F::None,
     false, false, MemCol::CouleurRayon},
    // The colours of the axes, the background and the frame, and the surface
    // rendering: in neither the parameters file nor a row (a figure gives
    // the rendering a line of its own).
    outOfTraceKey({"CouleurAxes", T::Colour, &S::CouleurAxes, 0, 0, false, 0, 0, C::None, -1, u"",
                   F::None, false, false}),
    outOfTraceKey({"CouleurFond", T::Colour, &S::CouleurFond, 0, 0, false, 0, 0, C::None, -1, u"",
                   F::None, false, false}),
    outOfTraceKey({"CouleurRepere", T::Colour, &S::CouleurRepere, 0, 0, false, 0, 0, C::None, -1,
                   u"", F::None, false, false}),
    outOfTraceKey({"Rendering", T::Rendering, &S::Rendering, 0, 0, false, 0, 0, C::None, -1, u"",
                   F::None, false, false}),
};

} // namespace

// member is a variant of pointers to PlotState members, and the visit picks the one this row
// holds. A double represents every value of the integer, float and enumeration members exactly, so
// nothing is lost.
double PlotField::value(const PlotState& s) const
{
    return std::visit([&s](auto m) { return double(s.*m); }, member);
}

// Gives the value the field would hold after storing v, without touching a state; empty when the
// type cannot hold it. NaN and infinities pass through for Double and Single, so a caller that
// wants finite values must test for them, as checkFieldValue does.
std::optional<double> PlotField::converted(double v) const
{
    constexpr double i16min = std::numeric_limits<std::int16_t>::min();
    constexpr double i16max = std::numeric_limits<std::int16_t>::max();
    auto integer = [v](double lo, double hi) -> std::optional<double> {
        // The limits apply before rounding: for an Order, 2.5 gives 3, but 3.2 is refused although
        // it would round to 3. The finite test must come first because llround has no meaningful
        // result for NaN or infinity.
        if (!(std::isfinite(v) && v >= lo && v <= hi))
            return std::nullopt;
        return double(std::llround(v));
    };
    switch (type) {
    case FieldType::Double: return v;
    case FieldType::Single:
        // A finite value beyond single precision's range has no float.
        if (std::isfinite(v) && std::abs(v) > std::numeric_limits<float>::max())
            return std::nullopt;
        // Going through float gives the value that value() will read back later: 0.1 becomes about
        // 0.100000001.
        return double(float(v));
    // A flag may hold any 16-bit integer here, not just 0 or 1.
    case FieldType::Flag:
    case FieldType::Int16: return integer(i16min, i16max);
    case FieldType::Order: return integer(0, 3);
    // Anything but 0 counts as true, NaN included, so the -1 that rowOfSettings writes for true
    // comes back as 1.
    case FieldType::Boolean: return v != 0 ? 1.0 : 0.0;
    case FieldType::Colour: return integer(0, 16777215);
    case FieldType::Rendering: return integer(0, 2);
    }
    return std::nullopt;
}

// Stores v after conversion. When converted refuses it, the result is false and s is left
// unchanged.
bool PlotField::set(PlotState& s, double v) const
{
    const std::optional<double> c = converted(v);
    if (!c)
        return false;
    // The type of a row must agree with the member pointer it holds: std::get throws
    // std::bad_variant_access when they differ. A new FieldType needs a case both here and in
    // converted.
    switch (type) {
    case FieldType::Double: s.*std::get<double PlotState::*>(member) = *c; break;
    case FieldType::Single: s.*std::get<float PlotState::*>(member) = float(*c); break;
    case FieldType::Flag:
    case FieldType::Int16: s.*std::get<std::int16_t PlotState::*>(member) = std::int16_t(*c); break;
    case FieldType::Order: s.*std::get<std::uint8_t PlotState::*>(member) = std::uint8_t(*c); break;
    case FieldType::Boolean: s.*std::get<bool PlotState::*>(member) = *c != 0; break;
    case FieldType::Colour: s.*std::get<std::int32_t PlotState::*>(member) = std::int32_t(*c); break;
    case FieldType::Rendering:
        s.*std::get<SurfaceRendering PlotState::*>(member) = SurfaceRendering(std::uint8_t(*c));
        break;
    }
    return true;
}

// Puts back a number without the range test or rounding of set. It suits a number that value()
// gave for the same field; one outside the range of an integer member would make the cast
// undefined.
void PlotField::restore(PlotState& s, double v) const
{
    // s.*m is an lvalue, so decltype yields a reference type; removing the reference gives the
    // plain member type to cast to.
    std::visit([&](auto m) { s.*m = static_cast<std::remove_reference_t<decltype(s.*m)>>(v); },
               member);
}

void PlotField::copy(const PlotState& from, PlotState& to) const
{
    // Assigns in the member's own type, with no detour through double and no range test.
    std::visit([&](auto m) { to.*m = from.*m; }, member);
}

// The span views the static table, so it stays valid for the whole run and follows the order of
// the rows.
std::span<const PlotField> plotFields()
{
    return Fields;
}

// The comparison is exact, case included; an unknown name gives null.
const PlotField* plotField(std::string_view name)
{
    for (const PlotField& f : Fields)
        if (name == f.name)
            return &f;
    return nullptr;
}

std::vector<const PlotField*> paramFileLine(int line)
{
    std::vector<const PlotField*> out;
    for (const PlotField& f : Fields)
        if (f.fileLine == line)
            out.push_back(&f);
    std::sort(out.begin(), out.end(),
              [](const PlotField* a, const PlotField* b) { return a->filePos < b->filePos; });
    return out;
}

std::vector<const PlotField*> figureFileLine(int line)
{
    std::vector<const PlotField*> out;
    for (const PlotField& f : Fields)
        if (f.figureLine == line)
            out.push_back(&f);
    std::sort(out.begin(), out.end(),
              [](const PlotField* a, const PlotField* b) { return a->figurePos < b->figurePos; });
    return out;
}

const PlotField* dialogField(DialogControl control, int index)
{
    // The colour rows all carry None with index -1, so without this test a search for that pair
    // would return CouleurTrace.
    if (control == DialogControl::None)
        return nullptr;
    // Indices count separately for each kind of control: Text 0 is Xmin while Check 0 is
    // RepereOrthonorme, so both must match.
    for (const PlotField& f : Fields)
        if (f.control == control && f.controlIndex == index)
            return &f;
    return nullptr;
}

// Chooses the number readFieldText hands to the number reader beside the text, taken from the
// current point or parameter of s.
double fallbackValue(const PlotState& s, Fallback f)
{
    switch (f) {
    case Fallback::None: return 0;
    // The current point of an undefined value reads as the evaluators give it.
    case Fallback::PointX: return std::isnan(s.PointX) ? Infini : s.PointX;
    case Fallback::PointY: return std::isnan(s.PointY) ? Infini : s.PointY;
    case Fallback::PointZ: return std::isnan(s.PointZ) ? Infini : s.PointZ;
    case Fallback::ParamT: return s.ParamT;
    case Fallback::ParamA: return s.ParamA;
    }
    return 0;
}

MemRow rowOfSettings(const PlotState& s, double number)
{
    // Value-initialised, so columns that no field fills do not carry leftover data.
    MemRow r{};
    r[MemCol::Number] = number;
    for (const PlotField& f : Fields) {
        // Column 0 in a field's row means it has no memory column; without the skip, such fields
        // would overwrite that entry of the row.
        if (f.memColumn == 0)
            continue;
        const double v = f.value(s);
        // A true Boolean is stored as -1: Moirure reads as 1, goes into the row as -1, and
        // applyRow turns it back into true.
        r[f.memColumn] = f.type == FieldType::Boolean && v != 0 ? -1 : v;
    }
    return r;
}

// Derived from the table, so giving a field a memory column is enough for it to count as kept
// here.
bool memColumnKept(std::size_t k)
{
    return k == MemCol::Number || std::any_of(std::begin(Fields), std::end(Fields),
                                              [k](const PlotField& f) { return f.memColumn == k; });
}

// The result of set is ignored on purpose of the loop: a refused column leaves its field as it was
// and the remaining columns are still applied. The row's number goes to no field.
void applyRow(PlotState& s, const MemRow& row)
{
    for (const PlotField& f : Fields)
        if (f.memColumn > MemCol::Number)
            f.set(s, row[f.memColumn]);
}

FieldReading checkFieldValue(const PlotField& f, double v)
{
    // The finite test comes before converted because Double, Single and Boolean fields would let
    // NaN or infinity through.
    const std::optional<double> stored = std::isfinite(v) ? f.converted(v) : std::nullopt;
    if (!stored || !std::isfinite(*stored)) {
        // Only the Int16 type names its limits; every other refusal, whatever its range, gets the
        // general message below.
        if (f.type == FieldType::Int16)
            return {std::nullopt, QStringLiteral("la valeur doit être entre -32768 et 32767"),
                    QStringLiteral("hors -32768..32767")};
        return {std::nullopt, QStringLiteral("la valeur est trop grande"),
                QStringLiteral("trop grand")};
    }
    // The zero test looks at the converted value, so what counts is what the field would hold;
    // -0.0 is refused too. set does not apply this rule, so a value has to pass here first for it
    // to hold.
    if (f.nonZero && *stored == 0)
        return {std::nullopt, QStringLiteral("0 ne convient pas, les calculs ne finiraient pas"),
                QStringLiteral("0 refusé")};
    // The reading carries the rounded value, not the one given: 2.6 for Pause comes back as 3.
    return {*stored, {}, {}};
}

FieldReading readFieldText(const PlotField& f, const PlotState& s, const QString& text)
{
    FormulaError e;
    const auto read = readNumber(text, NumberMode::Formula, &e, fallbackValue(s, f.fallback));
    // A positive error position selects the short text for unreadable input; otherwise the text
    // for an undefined value is used. The long message comes from the reader in both cases.
    if (!read)
        return {std::nullopt, e.message(),
                e.position > 0 ? QStringLiteral("illisible") : QStringLiteral("non définie")};
    // A text that reads well can still be refused here: 40000 for Pause is a number, but lies
    // outside the 16-bit range.
    return checkFieldValue(f, *read);
}

} // namespace kal
