#pragma once
// The program's two constants of value: the undefined value and its pi.

namespace kal {

// Value of a formula at a point where it is undefined (outside a function's
// domain, division by zero, overflow). The plot engine draws it as an
// ordinary, far-away coordinate.
constexpr double Infini = 1000000000.0;
// The program's pi, wherever it counts in angles: the letter P (and PI) of
// formulas, the default ranges, the rotation steps. Exactly this value, so
// that stored ranges and pictures keep theirs.
constexpr double ProgramPi = 3.141592;

} // namespace kal
