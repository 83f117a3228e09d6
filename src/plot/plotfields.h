#pragma once
// The user settings of the plot state, described once: for each field its
// name, type and precision, its place in the parameters file and in a
// figure, its control in the parameters dialog (with the fallback variable
// the number reader uses there and the modes it is shown in), its column in
// a MemCourbes row and whether it keys the traces the point cache keeps.
// The parameters file, the curve memory, the figures, the parameters dialog,
// the point cache and the undo history all work from this table: a field
// added here is remembered by each of them as its row says, with no other
// list to extend.

#include "plot/plotstate.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace kal {

// The types of the plot-state fields the table describes; the range
// of each integer type is what set() accepts.
enum class FieldType {
    Double,  // double precision
    Single,  // single precision (32-bit float): rounded when stored
    Flag,    // 16-bit integer, 0 off or 1 on (set() takes any 16-bit value)
    Int16,   // 16-bit signed integer
    Order,   // 8-bit 0..3 (OrdreBoucles)
    Boolean, // true or false
    Colour,  // packed RGB, 0..16777215
    Rendering, // SurfaceRendering, 0..2
};

// The control of the parameters dialog that edits a field.
enum class DialogControl {
    None,
    Text,   // Text1(index), read by the number reader
    Check,  // Check1(index)
    Moire,  // Check2
    Option, // the option group Option2(0..3)
};

// The variable whose current value the number reader returns for a field of
// the parameters dialog holding a single letter.
enum class Fallback { None, PointX, PointY, PointZ, ParamT, ParamA };

using FieldMember = std::variant<double PlotState::*, float PlotState::*,
                                 std::int16_t PlotState::*, std::uint8_t PlotState::*,
                                 bool PlotState::*, std::int32_t PlotState::*,
                                 SurfaceRendering PlotState::*>;

struct PlotField {
    const char* name; // the field's name, as the messages show it
    FieldType type;
    FieldMember member;

    // Parameters file: line 1..6 and position in the line from 0; line 0
    // when the file does not hold the field. Only lines 1 to 5 and the pause
    // are read back (readBack).
    std::int8_t fileLine = 0;
    std::int8_t filePos = 0;
    bool readBack = false;

    // Figure files: line 3..5 and position in the line from 0 (line 5 starts
    // with the counts of rows and labels); line 0 when a figure does not
    // carry the field on those lines.
    std::int8_t figureLine = 0;
    std::int8_t figurePos = 0;

    // Parameters dialog: the control, its index, its caption (the label of a
    // text field, for a bound its pair separator such as "<x<"; a check box's
    // own caption), the fallback variable, and the modes it is shown in.
    DialogControl control = DialogControl::None;
    std::int8_t controlIndex = -1;
    QStringView caption = {};
    Fallback fallback = Fallback::None;
    bool inPlane = false;
    bool inSpace = false;

    // Column of a MemCourbes row, 0 when a row does not keep the field.
    std::size_t memColumn = 0;

    // A step or a number of computations: the plotters cannot work with 0,
    // which the parameters dialog refuses.
    bool nonZero = false;

    // Part of the key of a trace the point cache keeps: every field the
    // captured points depend on. Not the viewpoint and the roll, which only
    // move where the points are seen from, nor the colours of the window's
    // frame and background or the surface rendering, which are the drawing's.
    bool inTraceKey = true;

    // The value as a number (a boolean is 1 or 0).
    double value(const PlotState& s) const;
    // Stores v converted to the field's type (rounded to single precision,
    // to the nearest integer). A value the type cannot hold (not finite or
    // out of its range, see FieldType) leaves the field as it is: false.
    // Real fields take any value (a single-precision one none beyond the
    // range of floats), a boolean is true for anything but 0.
    bool set(PlotState& s, double v) const;
    // The value set() would store for v, or nothing when it would refuse v.
    std::optional<double> converted(double v) const;
    // Stores a value value() gave, exactly as it was (no check).
    void restore(PlotState& s, double v) const;
    // Copies the field of from into to.
    void copy(const PlotState& from, PlotState& to) const;
    bool shownIn(bool space) const { return space ? inSpace : inPlane; }
};

// Every described field: the parameters file's order, then the colours and
// the surface rendering.
std::span<const PlotField> plotFields();
const PlotField* plotField(std::string_view name);
// The fields of one line of the parameters file, in order.
std::vector<const PlotField*> paramFileLine(int line);
// The fields of one line of a figure file (3 to 5), in order.
std::vector<const PlotField*> figureFileLine(int line);
// The field of a control of the parameters dialog (nothing when none).
const PlotField* dialogField(DialogControl control, int index = 0);
// The value of a fallback variable.
double fallbackValue(const PlotState& s, Fallback f);

// A value typed for a field, as the parameters dialog reads it: the value
// the field would store, or the reason it is refused (French), in full and
// in a word or two.
struct FieldReading {
    std::optional<double> value;
    QString refusal;
    QString brief;
};
// v as field f would store it: refused when the field cannot hold it, or
// when it is 0 for a field that must not be.
FieldReading checkFieldValue(const PlotField& f, double v);
// text read by the number reader of the dialogs (a constant formula, P,
// fractions, "," as the decimal point; a lone letter is the value of the
// field's fallback variable in s), then checked as checkFieldValue does.
FieldReading readFieldText(const PlotField& f, const PlotState& s, const QString& text);

// The settings a MemCourbes row keeps (columns 1 to 31): column 1 the record
// number, the others from the fields that name their column; a boolean true
// is kept as -1.
MemRow rowOfSettings(const PlotState& s, double number);
// Sets back every setting of columns 2 to 31; a value the setting cannot hold
// (a damaged figure) keeps the current one.
void applyRow(PlotState& s, const MemRow& row);
// Whether a row keeps a value in column k: the record number's, or a field's.
bool memColumnKept(std::size_t k);

} // namespace kal
