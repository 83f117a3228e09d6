#pragma once
// The one shared plot state: what is drawn and how. Owned by the main window
// (or by the command-line tool) and passed by reference to everything else.

#include "formula/constants.h"
#include "plot/viewcache.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace kal {

class Surface;
class DepthScene;

using Flag = std::int16_t;   // 0 off, 1 on
using Colour = std::int32_t; // red + 256*green + 65536*blue

namespace colours {
constexpr Colour Black = 0;
constexpr Colour Red = 255;
constexpr Colour Green = 65280;
constexpr Colour Blue = 16711680;
constexpr Colour Yellow = 65535;
constexpr Colour White = 16777215;
} // namespace colours

// The 16-colour palette of the moiré, by index 0..15.
extern const std::array<Colour, 16> Palette;

// Channel-by-channel complement: black and white exchange.
Colour complement(Colour c);

// The colours known by name, each with the word the traced-curve menu shows
// for it ("rouge" in "En rouge:").
struct NamedColour {
    const char* name;
    Colour colour;
};
extern const std::array<NamedColour, 6> NamedColours;

// Word the traced-curve menu shows for a colour ("En rouge:", ... "En panaché").
QString nomcouleur(Colour c);

// Columns of a MemCourbes row (column 0 and 32 unused).
constexpr int MemColumnCount = 33;
using MemRow = std::array<double, MemColumnCount>;

// The columns of a MemCourbes row by name: row[MemCol::Tmin].
struct MemCol {
    enum Index : std::size_t {
        Number = 1, // record number of the definition
        CouleurTrace = 2,
        CouleurProjOx = 3,
        CouleurProjOy = 4,
        CouleurProjOz = 5,
        CouleurProjXOy = 6,
        CouleurProjXOz = 7,
        CouleurProjYOz = 8,
        Tmin = 9,
        Tmax = 10,
        PasT = 11,
        Amin = 12,
        Amax = 13,
        PasA = 14,
        OrdreBoucles = 15,
        TraceContinu = 16,
        ProjXOy = 17,
        ProjXOz = 18,
        ProjYOz = 19,
        ProjOx = 20,
        ProjOy = 21,
        ProjOz = 22,
        AvecRayon = 23,
        NbrCalX = 24,
        NbrCalY = 25,
        NbrCalZ = 26,
        CouleurTang = 27,
        CouleurRayon = 28,
        Pause = 29,
        RepereOrthonorme = 30,
        Moirure = 31,
        Unused = 32, // never filled
    };
    static constexpr std::size_t First = Number;
    static constexpr std::size_t Last = Unused; // figures write columns First..Last
};
static_assert(MemCol::Last + 1 == MemColumnCount);

// How the surfaces of (a, t) families are drawn in space: their curves
// alone, as today (WireFrame); their curves hidden where a face of a
// remembered surface lies in front (HiddenLines); or their faces filled and
// lit from the eye under the curves (Shaded).
enum class SurfaceRendering : std::uint8_t { WireFrame = 0, HiddenLines = 1, Shaded = 2 };

struct PlotState {
    // Mode
    bool ModeEspace = true;
    bool ModePlan = false;

    // Frame of the axes and parameter ranges
    double Xmin = -10, Xmax = 10;
    double Ymin = -10, Ymax = 10;
    float Zmin = -10;
    double Zmax = 10;
    double Tmin = 0, Tmax = 2 * ProgramPi, PasT = 0.0628318;
    double Amin = 0, Amax = 2 * ProgramPi, PasA = 0.0628318;
    double NbrCalX = 200, NbrCalY = 200, NbrCalZ = 200;

    // Viewpoint
    double Xviseur = 10, Yviseur = 10;
    float Zviseur = 5;
    double Xdirection = -10, Ydirection = -10, Zdirection = -5;
    double Rotadir = 0;
    float PasRota = 0.1f;

    // Drawing options
    Flag RepereOrthonorme = 0;
    Flag TraceContinu = 1;
    Flag ProjOx = 0, ProjOy = 0, ProjOz = 0;
    Flag ProjXOy = 0, ProjXOz = 0, ProjYOz = 0;
    Flag AxesVisibles = 1;
    Flag AvecRayon = 0;
    Flag FondBlanc = 0;
    Flag SegmentTangent = 0;
    bool Moirure = false;
    std::uint8_t OrdreBoucles = 0;
    SurfaceRendering Rendering = SurfaceRendering::WireFrame;
    std::int16_t Pause = 0;
    bool PauseActive = true;

    // Colours (the defaults every reload sets back)
    Colour CouleurAxes = 16777215;
    Colour CouleurFond = 0;
    Colour CouleurTrace = 255;
    Colour CouleurProjOx = 16711680;
    Colour CouleurProjOy = 65280;
    Colour CouleurProjOz = 65535;
    Colour CouleurProjXOy = 16776960;
    Colour CouleurProjXOz = 8421376;
    Colour CouleurProjYOz = 4227327;
    Colour CouleurTang = 16711935;
    std::int32_t CouleurRayon = 8454143;
    Colour CouleurRepere = 16777215;

    // Sets every colour above to its default (background from FondBlanc).
    void defaultColours();

    // Working colours, copied at the start of every trace
    Colour CouleurCourante = 255;
    std::int32_t CouleurObjet = 16711935;
    Colour TraitProjOx = 0, TraitProjOy = 0, TraitProjOz = 0;
    Colour TraitProjXOy = 0, TraitProjXOz = 0, TraitProjYOz = 0;

    // Derived frame
    float LargeurDessin = 0, HauteurDessin = 0;
    double EtendueX = 0, EtendueY = 0, EtendueZ = 0;
    double EchelleX = 0, EchelleY = 0;
    double OrigPlanX = 0, OrigPlanY = 0;
    double OrigineX = 0, OrigineY = 0;
    double UnitXEcranX = 0, UnitXEcranY = 0;
    double UnitYEcranX = 0, UnitYEcranY = 0;
    double UnitZEcranX = 0, UnitZEcranY = 0;
    double CentreVueX = 0, CentreVueY = 0, CentreVueZ = 0;
    double RepHorizX = 0, RepHorizY = 0, RepHorizZ = 0;
    double RepVertX = 0, RepVertY = 0;
    double RepVertZ = 0;
    // The projection's per-view work (frame.cpp), refreshed whenever the
    // viewpoint or the window size it was computed from changed. Written by
    // const readers, so a state is not to be read from two threads at once.
    mutable ViewCache viewCache;

    // Work values of the trace in progress
    std::int16_t CodeCourbe = 0;
    double NumCourbe = 0;
    QString Formule1, Formule2, Formule3;
    double PointX = 0, PointY = 0, PointZ = 0;
    double ParamT = 0, ParamA = 0;
    double EcranX = 0, EcranY = 0;
    std::int16_t PointVisible = 0;
    std::int32_t NbVisibles = 0;
    double PrecX = 0, PrecY = 0;
    double TangX1 = 0, TangY1 = 0, TangX2 = 0, TangY2 = 0;
    double DemiTangente = 0;
    double PasX = 0;
    double SauvX = 0, SauvY = 0, SauvZ = 0, SauvT = 0;
    std::int32_t TopsTrace = 0;
    double ExtremX = 0, ExtremY = 0, Extrem2X = 0, Extrem2Y = 0;
    Surface* Support = nullptr;
    // Where the plotters keep the 3-D points of a picture drawn in depth
    // (see plot/depth.h); owned by whoever draws the picture.
    DepthScene* Scene = nullptr;

    // Outer size of the main window in twips, as read by the last frame
    // computation; the projection and the visibility tests use it.
    double windowWidth = 10000, windowHeight = 8000;
    // True while the frame computation falls back to the basic frame (the
    // host's reload and redraw may re-enter it; it must not fall back again).
    bool fallingBackToBasicFrame = false;

    // True while a trace runs (it may process events during a pause or a
    // progress repaint): nothing that starts another trace, clears the
    // drawing or changes the list, the parameters or the colours may run then.
    bool traceRunning = false;

    // Memory of traced curves: rows 0..NbRangs, row numbers start at 1.
    std::vector<MemRow> MemCourbes = std::vector<MemRow>(2, MemRow{});
    std::int16_t NbRangs = 0;
    std::int16_t RangCourant = 0;
    std::vector<std::uint8_t> DejaTrace = std::vector<std::uint8_t>(1, 0);

    // The definition list currently open
    std::int32_t NbFiches = 0;

    void setSpaceMode(bool space) { ModeEspace = space; ModePlan = !space; }
};

} // namespace kal
