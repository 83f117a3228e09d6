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
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace kal {

class CapturedTrace;
class RecordingSurface;
class WorkerTeam;

class DepthScene {
public:
    DepthScene();
    ~DepthScene();
    DepthScene(const DepthScene&) = delete;
    DepthScene& operator=(const DepthScene&) = delete;

    // A surface: rows x cols points, row-major. Along a row the points
    // follow one curve of the first family traced; the curves of the other
    // family run down the columns.
    struct Grid {
        int rows = 0, cols = 0;
        // The points, row-major, in memory the system gives zeroed and maps
        // only as it is written: filling a large grid while its trace is
        // given back never holds both whole.
        struct FreeMemory {
            void operator()(void* p) const { std::free(p); }
        };
        std::unique_ptr<Vec3[], FreeMemory> points;
        // One bit a point: whether a curve defined it (a point no curve
        // reached, or not finite, is not drawn).
        std::vector<std::uint64_t> definedBits;
        std::size_t pointCount() const { return std::size_t(rows) * std::size_t(cols); }
        bool defined(std::size_t k) const { return (definedBits[k >> 6] >> (k & 63)) & 1u; }
        // The colour of the curve of each row, of each column; a family that
        // is not traced has no colours (its edges are not drawn).
        std::vector<Colour> rowColours, colColours;
        // The surface closes on itself: the last column (row) lies one step
        // from the first one, and faces join them (a torus, a sphere).
        bool wrapCols = false, wrapRows = false;
        int faceRows() const { return rows - 1 + (wrapRows ? 1 : 0); }
        int faceCols() const { return cols - 1 + (wrapCols ? 1 : 0); }
    };
    // A run of joined points of a curve, in one colour; the joined points
    // of a cloud row are dimmer with distance, as its dots.
    struct Run {
        std::vector<Vec3> points;
        Colour colour = 0;
        bool cloud = false;
    };
    struct Dot {
        Vec3 p;
        Colour colour = 0;
    };
    // A straight segment of space that is not a trace: an axis, a side of
    // an object, a projection line, the radius of a marked point. Cut into
    // pieces about the size of a face, each sorted on its own, so that a
    // long one passes in front of and behind the faces along its length.
    struct Line {
        Vec3 a, b;
        Colour colour = 0;
        std::uint8_t flags = 0;
    };
    enum LineFlag : std::uint8_t {
        Dotted = 1,
        // A decoration of the marked point a of a trace: drawn only when a
        // is drawn (valid, inside the picture).
        OfMarkedPoint = 2,
        // A circle of radius 20 at b (the foot of a projection line), when
        // b is in front of the eye.
        FootCircle = 4,
    };
    // A circle of a fixed size on the picture around a point of space: the
    // mark of a point, the rings at the ends of the axes.
    struct Mark {
        Vec3 p;
        double radius = 20;
        Colour colour = 0;
    };
    // The tangent at the marked point p of a trace: a segment of half-length
    // half on the picture through p, toward the projection of the probe q.
    struct Tangent {
        Vec3 p, q;
        double half = 1000;
        Colour colour = 0;
    };
    // What the marked points of a trace carry, from the settings of its trace.
    struct Decorations {
        Colour tangentColour = 0;
        double halfTangent = 1000;
        // The radius from the origin, when the kind draws one.
        bool radius = false;
        Colour radiusColour = 0;
        // The projection lines (Ox, Oy, Oz, xOy, xOz, yOz) asked for.
        bool projections[6] = {};
        Colour projectionColours[6] = {};
        // The continuous trace: the points of a cloud row joined.
        bool continuous = true;
    };
    // The decorations of the traces of s as they are set now.
    static Decorations decorations(const PlotState& s);

    void clear();
    bool empty() const
    {
        return grids_.empty() && runs_.empty() && dots_.empty() && lines_.empty()
            && marks_.empty() && tangents_.empty();
    }

    // While the plotters record into the scene (withDepth): outside
    // it they draw as usual.
    bool open() const { return open_; }
    void setOpen(bool o) { open_ = o; }

    // The points of a recorded trace: the curves of a family make the grid
    // of its surface (the first family traced gives the rows, the other one
    // only the colours of its curves), a curve its runs, a cloud its dots;
    // its marked points get the decorations d.
    void add(const CapturedTrace& t, const Decorations& d) { addTrace(t, d, nullptr); }
    void add(const CapturedTrace& t) { add(t, Decorations{}); }
    // The same from a trace nobody keeps: its points are given back as the
    // grid takes them (when nothing else of it is read afterwards).
    void add(CapturedTrace&& t, const Decorations& d) { addTrace(t, d, &t); }

    // The threads the drawing runs on, the calling one included: 0 (the
    // default) for the cores this process may run on. The picture is the
    // same on any number.
    void setThreads(int threads) { threads_ = threads; }
    int workThreads() const;
    // Runs job(piece, thread) for every piece 0 .. count - 1, the pieces
    // shared out among the threads (thread: 0 .. workThreads() - 1).
    using PieceJob = std::function<void(std::size_t piece, int thread)>;
    void runPieces(std::size_t count, const PieceJob& job);
    // The same on the helper threads alone, while the calling thread does
    // something else: returns at once (or once done, without helpers);
    // finishPieces() waits for the pieces. job must live until then.
    void startPieces(std::size_t count, const PieceJob& job);
    void finishPieces();

    // The texts of the picture, kept aside on flat while the scene records
    // (withDepth): a text written there after anchorText(p) belongs to
    // the depth of p, and is left out when a face lies in front of p where
    // p is seen. The others are drawn over everything.
    void keepTextsOf(const RecordingSurface* flat) { flat_ = flat; }
    void anchorText(const Vec3& p);
    struct TextAnchor {
        Vec3 p;
        std::size_t op; // the first operation of flat it may anchor
    };
    const std::vector<TextAnchor>& textAnchors() const { return anchors_; }

    void line(const Vec3& a, const Vec3& b, Colour c, std::uint8_t flags = 0);
    void mark(const Vec3& p, double radius, Colour c);
    void tangent(const Vec3& p, const Vec3& q, double half, Colour c);
    // The projection lines s asks for from p, each in its working colour;
    // ofMarkedPoint when p is a marked point of a trace.
    void projectionLines(const PlotState& s, const Vec3& p, bool ofMarkedPoint = false);

    // Curves: a point joined to the previous one unless the pen was lifted.
    void curvePoint(double x, double y, double z, Colour c, bool cloud = false);
    void liftPen() { penDown_ = false; }
    // Clouds: points of their own.
    void dot(double x, double y, double z, Colour c);

    const std::vector<Grid>& grids() const { return grids_; }
    const std::vector<Run>& runs() const { return runs_; }
    const std::vector<Dot>& dots() const { return dots_; }
    const std::vector<Line>& lines() const { return lines_; }
    const std::vector<Mark>& marks() const { return marks_; }
    const std::vector<Tangent>& tangents() const { return tangents_; }

    // Work buffers of the drawing, kept between views.
    //
    // The faces are numbered across the grids (grid gi's face f is
    // faceOffsets[gi] + f), their edges too (edgeOffsets[gi] + the edge's
    // number, as the Edge items number them). A face's place in the
    // drawing order is the order of (sortKey of its key, its number): two
    // numbers per face (its key, and its number in faceOrder) say it all.
    struct Item {
        float key;           // distance from the eye
        std::uint32_t index; // edge, segment or dot within its kind
        std::uint32_t grid;  // its grid, or the run of a segment
        std::uint8_t kind;
    };
    // A point on the picture and its distance from the eye; a point that is
    // not drawn (undefined, behind the eye, outside) has no distance.
    struct Projected {
        static constexpr double Hidden = std::numeric_limits<double>::quiet_NaN();
        double X, Y, depth;
        bool ok() const { return depth == depth; }
    };
    // Everything drawn but the faces, far to near.
    std::vector<Item> items, sortBuffer;
    // The faces as items, to sort those of a small scene.
    std::vector<Item> faceItems;
    std::vector<std::uint32_t> faceOffsets, edgeOffsets;
    // Per face: its distance from the eye (the mean of its corners'), NaN
    // when it is not drawn.
    std::vector<float> faceKeys;
    // The faces drawn, far to near; the order value of every 32nd of them
    // (for finding a place among them quickly).
    std::vector<std::uint32_t> faceOrder;
    std::vector<std::uint64_t> faceSamples;
    // The edges of the faces: (their place << 32) | their number, drawn
    // after the place-th item (faces and the others merged) in the order
    // of their numbers. In runs, each sorted: edgeRuns[r] .. edgeRuns[r + 1].
    std::vector<std::uint64_t> faceEdges, sortedEdges;
    std::vector<std::size_t> edgeRuns;
    // The points of the grids projected, and the place of each face in
    // faceOrder, in a small scene.
    std::vector<std::vector<Projected>> projectedGrids;
    std::vector<std::uint32_t> facePositions, facePlaces;
    std::vector<double> faceLights;
    // The light of the face each edge takes its colour from (by the edges'
    // numbers), in a small shaded scene.
    std::vector<float> edgeLights;
    std::vector<std::uint64_t> faceRanks;
    // Per point of each grid: the last of the faces around it.
    std::vector<std::vector<std::uint64_t>> cornerRanks;
    std::vector<Projected> projectedRuns, projectedDots;
    // The ends of the pieces of the lines, each line's pieces in a row.
    std::vector<Projected> projectedLines;
    // The circles drawn: the marks, the feet of projection lines.
    struct Circle {
        double X, Y, radius;
        Colour colour;
    };
    std::vector<Circle> circles;
    // The ends of the tangents drawn, two a tangent.
    std::vector<Projected> projectedTangents;
    // Per text anchor: 1 when its texts are hidden.
    std::vector<std::uint8_t> hiddenTexts;

private:
    // The foot of projection line k (Ox, Oy, Oz, xOy, xOz, yOz) of p.
    static Vec3 projectionFoot(const Vec3& p, int k);
    // Finds whether the grid closes on itself, row-wise and column-wise.
    static void findWrapping(Grid& g);
    void addTrace(const CapturedTrace& t, const Decorations& d, CapturedTrace* consumed);

    std::vector<Grid> grids_;
    std::vector<Run> runs_;
    std::vector<Dot> dots_;
    std::vector<Line> lines_;
    std::vector<Mark> marks_;
    std::vector<Tangent> tangents_;
    std::vector<TextAnchor> anchors_;
    const RecordingSurface* flat_ = nullptr;
    bool penDown_ = false;
    bool open_ = false;
    int threads_ = 0;
    std::unique_ptr<WorkerTeam> team_;
    struct Turn;
    std::unique_ptr<Turn> turn_;
    WorkerTeam& team();
};

// Whether pictures are drawn in depth: in space, in the two depth modes.
inline bool inDepth(const PlotState& s)
{
    return s.ModeEspace && s.Rendering != SurfaceRendering::WireFrame;
}

// The scene the plotters record into for this trace, or null when they
// draw as usual: in depth, while a picture is made (withDepth).
inline DepthScene* recordingScene(const PlotState& s)
{
    return (s.Scene && s.Scene->open() && inDepth(s)) ? s.Scene : nullptr;
}

// Draws the scene on out for the current view frame (reperevue done) and
// rendering mode: faces, edges, curve segments, cloud points, the pieces of
// the lines, the marks and the tangents sorted by distance from the eye and
// drawn far to near. A face with a corner that is
// not drawn (undefined, behind the eye, outside) is left out; a segment that
// jumps is not drawn, as in the wire frame.
void drawScene(const PlotState& s, DepthScene& scene, Surface& out);

// The colour of a face of colour c whose normal makes an angle of cosine
// cosine (its absolute value) with the direction of the eye: from a quarter
// of c at grazing light to c itself facing the eye.
Colour shadedColour(Colour c, double cosine);

// Replays what was recorded onto out, in order; without the texts that
// scene, drawn, found hidden (its texts being kept on rec).
void replayFlat(const RecordingSurface& rec, Surface& out, const DepthScene* scene = nullptr);

// Runs traces(surface) for one picture (the axes included, when they are
// drawn in it). In the depth modes in space the plotters, the objects and
// the axes record into a scene (s.Scene when the owner keeps one, else a
// scene of this call) and what has no depth (texts) is kept aside, with its
// layer; the scene is then drawn on lot, and the texts over it (those of a
// point hidden by the faces left out). Otherwise
// traces(lot) draws as usual.
template <class Traces>
auto withDepth(PlotState& s, Surface& lot, Traces&& traces);

} // namespace kal

#include "plot/recordingsurface.h"

#include <type_traits>

namespace kal {

template <class Traces>
auto withDepth(PlotState& s, Surface& lot, Traces&& traces)
{
    if (!inDepth(s))
        return traces(lot);
    DepthScene local;
    DepthScene* scene = s.Scene ? s.Scene : &local;
    scene->clear();
    RecordingSurface flat(lot.windowSize(), lot.surfaceWidth());
    struct Restore {
        PlotState& s;
        DepthScene* previous;
        Surface* support;
        DepthScene* scene;
        ~Restore()
        {
            scene->setOpen(false);
            scene->keepTextsOf(nullptr);
            s.Scene = previous;
            s.Support = support;
        }
    } restore{s, s.Scene, s.Support, scene};
    s.Scene = scene;
    scene->setOpen(true);
    scene->keepTextsOf(&flat);
    if (s.Support == &lot)
        s.Support = &flat;
    const auto draw = [&] {
        scene->setOpen(false);
        drawScene(s, *scene, lot);
        replayFlat(flat, lot, scene);
    };
    if constexpr (std::is_void_v<decltype(traces(lot))>) {
        traces(static_cast<Surface&>(flat));
        draw();
    } else {
        auto result = traces(static_cast<Surface&>(flat));
        draw();
        return result;
    }
}

} // namespace kal
