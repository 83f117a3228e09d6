// Pictures in depth, drawn on the recording surface: what hides what, the
// colours of the faces, and surfaces that close on themselves.

#include "plot/depth.h"
#include "plot/pointcache.h"
#include "plot/recordingsurface.h"
#include "testhost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kal;

namespace {

// Looking straight down at the origin from z = 25.
PlotState vueDuHaut(SurfaceRendering rendu)
{
    PlotState st;
    st.Xviseur = 0, st.Yviseur = 0, st.Zviseur = 25;
    st.Xdirection = 0, st.Ydirection = 0, st.Zdirection = -1;
    st.Rendering = rendu;
    reperevue(st);
    TestHost host;
    controlfenetre(st, host, {10000, 8000});
    return st;
}

// A family of curves in t: curve i through the points f(i, j), j < n.
template <class F>
void famille(CapturedTrace& t, int courbes, int n, Colour c, F f)
{
    for (int i = 0; i < courbes; ++i) {
        t.beginCurve(CurveKind::InT, i, c);
        for (int j = 0; j < n; ++j) {
            const Vec3 p = f(i, j);
            t.addPoint(p.x, p.y, p.z, false, c, nullptr, false);
        }
    }
}

int indexDe(const RecordingSurface& rec, RecordedOp::Kind k, Colour c)
{
    for (std::size_t i = 0; i < rec.ops().size(); ++i)
        if (rec.ops()[i].kind == k && rec.ops()[i].colour == c)
            return int(i);
    return -1;
}

} // namespace

TEST(Depth, FacesHideWhatLiesBehindThemAndNotWhatIsInFront)
{
    const PlotState st = vueDuHaut(SurfaceRendering::HiddenLines);
    // One face, the square [-2, 2]^2 at z = 0; a blue segment under it, a
    // green one above it, both across it.
    CapturedTrace t;
    famille(t, 2, 2, couleurs::Rouge, [](int i, int j) { return Vec3{i * 4.0 - 2, j * 4.0 - 2, 0}; });
    t.beginCurve(CurveKind::Single, 0, couleurs::Bleu);
    t.addPoint(-3, 0, -1, false, couleurs::Bleu, nullptr, false);
    t.addPoint(3, 0, -1, false, couleurs::Bleu, nullptr, false);
    t.beginCurve(CurveKind::Single, 0, couleurs::Vert);
    t.addPoint(0, -3, 1, false, couleurs::Vert, nullptr, false);
    t.addPoint(0, 3, 1, false, couleurs::Vert, nullptr, false);
    DepthScene scene;
    scene.ajoute(t);
    RecordingSurface rec;
    dessineScene(st, scene, rec);

    const auto faces = rec.ofKind(RecordedOp::Polygon);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].colour, st.CouleurFond); // hidden lines: the background
    EXPECT_EQ(faces[0].xs.size(), 4u);
    const int derriere = indexDe(rec, RecordedOp::Segment, couleurs::Bleu);
    const int face = indexDe(rec, RecordedOp::Polygon, st.CouleurFond);
    const int bord = indexDe(rec, RecordedOp::Segment, couleurs::Rouge);
    const int devant = indexDe(rec, RecordedOp::Segment, couleurs::Vert);
    ASSERT_GE(derriere, 0);
    EXPECT_LT(derriere, face);
    EXPECT_LT(face, bord); // the curves of the face over it
    EXPECT_LT(bord, devant);
    // Its two curves (the family in t only), not the other sides.
    EXPECT_EQ(rec.segmentsOfColour(couleurs::Rouge).size(), 2u);
}

TEST(Depth, ShadedFacesAreDarkerTheMoreTheyTurnAway)
{
    struct Cas {
        double cosinus;
        Colour attendu;
    };
    for (const Cas& c : {Cas{1, 0x00c8ff}, Cas{-1, 0x00c8ff}, Cas{0, 0x003240}, Cas{0.5, 0x007d9f},
                         Cas{NAN, 0x00c8ff}}) {
        EXPECT_EQ(eclaire(0x00c8ff, c.cosinus), c.attendu) << c.cosinus;
    }
    // A face square to the eye, and one tilted by 60 degrees from it.
    const PlotState st = vueDuHaut(SurfaceRendering::Shaded);
    CapturedTrace plate, penchee;
    famille(plate, 2, 2, couleurs::Rouge, [](int i, int j) { return Vec3{i * 2.0 - 4, j * 2.0, 0}; });
    famille(penchee, 2, 2, couleurs::Rouge,
            [](int i, int j) { return Vec3{i * 1.0 + 2, j * 2.0, i * std::sqrt(3.0)}; });
    DepthScene scene;
    scene.ajoute(plate);
    scene.ajoute(penchee);
    RecordingSurface rec;
    dessineScene(st, scene, rec);
    const auto faces = rec.ofKind(RecordedOp::Polygon);
    ASSERT_EQ(faces.size(), 2u);
    // Drawn far to near: the tilted face rises towards the eye.
    const int rougePlate = faces[0].colour & 0xff, rougePenchee = faces[1].colour & 0xff;
    EXPECT_GT(rougePlate, 245);
    EXPECT_LT(rougePenchee, rougePlate - 60);
    EXPECT_GT(rougePenchee, 255 / 4);
}

TEST(Depth, ASurfaceThatClosesOnItselfHasNoSeam)
{
    // A ring of 12 points per curve around the z axis, 3 curves one above
    // the other; the curves end one step before they close.
    const auto anneau = [](double fin) {
        return [fin](int i, int j) {
            const double a = fin * j / 11;
            return Vec3{3 * std::cos(a), 3 * std::sin(a), i * 1.0 - 1};
        };
    };
    const PlotState st = vueDuHaut(SurfaceRendering::HiddenLines);
    struct Cas {
        double fin;
        std::size_t faces;
    };
    for (const Cas& c : {Cas{2 * M_PI * 11 / 12, 2 * 12}, Cas{M_PI, 2 * 11}}) {
        CapturedTrace t;
        famille(t, 3, 12, couleurs::Rouge, anneau(c.fin));
        DepthScene scene;
        scene.ajoute(t);
        RecordingSurface rec;
        dessineScene(st, scene, rec);
        EXPECT_EQ(rec.ofKind(RecordedOp::Polygon).size(), c.faces) << c.fin;
    }
}
