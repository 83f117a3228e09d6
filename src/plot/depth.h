#pragma once
// Depth in space: the surfaces of (a, t) families with their hidden curves
// removed, or shaded, together with the curves and the clouds, in one order
// from the eye.
//
// While a picture is traced in the depth modes, the 3-D points the plotters
// record (see plot/pointcache.h) go into a DepthScene instead of being drawn:
// the grid of every surface (its faces are the quads between two successive
// curves), the runs of the curves, the points of the clouds. The scene is
// then drawn far to near (painter's algorithm): every face is a filled
// polygon that covers what lies behind it, and its edges, the curves of the
// family, are drawn with it. Everything stays a polygon or a line on the
// surface, so that SVG and PDF pictures remain vector pictures (a depth
// buffer would need pixels). The scene keeps its points: a new view only
// projects, sorts and draws them again.

#include "plot/frame.h"
#include "plot/plotstate.h"
#include "plot/surface.h"

#include <cstdint>
#include <vector>

namespace kal {

class CapturedTrace;
class RecordingSurface;

class DepthScene {
public:
    // A surface: rows x cols points, row-major. Along a row the points
    // follow one curve of the first family traced; the curves of the other
    // family run down the columns.
    struct Grid {
        int rows = 0, cols = 0;
        std::vector<Vec3> points;
        std::vector<std::uint8_t> defined;
        // The colour of the curve of each row, of each column; a family that
        // is not traced has no colours (its edges are not drawn).
        std::vector<Colour> rowColours, colColours;
        // The surface closes on itself: the last column (row) lies one step
        // from the first one, and faces join them (a torus, a sphere).
        bool wrapCols = false, wrapRows = false;
        int faceRows() const { return rows - 1 + (wrapRows ? 1 : 0); }
        int faceCols() const { return cols - 1 + (wrapCols ? 1 : 0); }
    };
    // A run of joined points of a curve, in one colour.
    struct Run {
        std::vector<Vec3> points;
        Colour colour = 0;
    };
    struct Dot {
        Vec3 p;
        Colour colour = 0;
    };

    void clear();
    bool empty() const { return grids_.empty() && runs_.empty() && dots_.empty(); }

    // The points of a recorded trace: the curves of a family make the grid
    // of its surface (the first family traced gives the rows, the other one
    // only the colours of its curves), a curve its runs, a cloud its dots.
    void ajoute(const CapturedTrace& t);

    // Curves: a point joined to the previous one unless the pen was lifted.
    void curvePoint(double x, double y, double z, Colour c);
    void liftPen() { penDown_ = false; }
    // Clouds: points of their own.
    void dot(double x, double y, double z, Colour c);

    const std::vector<Grid>& grids() const { return grids_; }
    const std::vector<Run>& runs() const { return runs_; }
    const std::vector<Dot>& dots() const { return dots_; }

    // Work buffers of the drawing, kept between views.
    struct Item {
        float key;           // distance from the eye
        std::uint32_t index; // face, edge, segment or dot within its kind
        std::uint32_t grid;  // its grid, or the run of a segment
        std::uint8_t kind;
    };
    struct Projected {
        double X, Y, depth;
        bool ok;
    };
    std::vector<Item> items;
    std::vector<std::vector<Projected>> projectedGrids;
    // Per face of each grid: 1 + its place in the drawing order, 0 when it
    // is not drawn.
    std::vector<std::vector<std::uint32_t>> faceRanks;
    std::vector<Projected> projectedRuns, projectedDots;

private:
    // Finds whether the grid closes on itself, row-wise and column-wise.
    static void fermeture(Grid& g);

    std::vector<Grid> grids_;
    std::vector<Run> runs_;
    std::vector<Dot> dots_;
    bool penDown_ = false;
};

// The scene the plotters record into for this trace, or null when they
// draw as usual: only in space, in the two depth modes, while a scene is set.
inline DepthScene* sceneDeCapture(const PlotState& s)
{
    return (s.Scene && s.ModeEspace && s.Rendering != SurfaceRendering::WireFrame) ? s.Scene
                                                                                  : nullptr;
}

// Draws the scene on out for the current view frame (reperevue done) and
// rendering mode: faces, edges, curve segments and cloud points sorted by
// distance from the eye and drawn far to near. A face with a corner that is
// not drawn (undefined, behind the eye, outside) is left out; a segment that
// jumps is not drawn, as in the wire frame.
void dessineScene(const PlotState& s, DepthScene& scene, Surface& out);

// The colour of a face of colour c whose normal makes an angle of cosine
// cosinus (its absolute value) with the direction of the eye: from a quarter
// of c at grazing light to c itself facing the eye.
Colour eclaire(Colour c, double cosinus);

// Replays what was recorded onto out, in order.
void rejoueAPlat(const RecordingSurface& rec, Surface& out);

// Runs traces(surface) for one picture. In the depth modes in space the
// plotters record into a scene (s.Scene when the owner keeps one, else a
// scene of this call), the flat drawings (objects, marks, texts) are kept
// aside; the scene is then drawn on lot, and the flat drawings over it.
// Otherwise traces(lot) draws as usual.
template <class Traces>
auto avecProfondeur(PlotState& s, Surface& lot, Traces&& traces);

} // namespace kal

#include "plot/recordingsurface.h"

#include <type_traits>

namespace kal {

template <class Traces>
auto avecProfondeur(PlotState& s, Surface& lot, Traces&& traces)
{
    if (!s.ModeEspace || s.Rendering == SurfaceRendering::WireFrame)
        return traces(lot);
    DepthScene locale;
    DepthScene* scene = s.Scene ? s.Scene : &locale;
    scene->clear();
    RecordingSurface aPlat(lot.windowSize(), lot.surfaceWidth());
    struct Remet {
        PlotState& s;
        DepthScene* ancienne;
        Surface* support;
        ~Remet()
        {
            s.Scene = ancienne;
            s.Support = support;
        }
    } remet{s, s.Scene, s.Support};
    s.Scene = scene;
    if (s.Support == &lot)
        s.Support = &aPlat;
    const auto dessine = [&] {
        dessineScene(s, *scene, lot);
        rejoueAPlat(aPlat, lot);
    };
    if constexpr (std::is_void_v<decltype(traces(lot))>) {
        traces(static_cast<Surface&>(aPlat));
        dessine();
    } else {
        auto issue = traces(static_cast<Surface&>(aPlat));
        dessine();
        return issue;
    }
}

} // namespace kal
