// The full turn of the example torus written as an animation: 72 steps
// (73 frames) at 640 x 480, each frame drawn from the points the rotation
// cache keeps and encoded, for each format this build writes (the videos
// when the system's libraries have their encoders). Reported:
// frames per second of wall time (the video encoders work in threads of
// their own) and the file's size. Argument: the rendering of the
// surface (0 wire frame, 1 hidden faces, 2 lit).

#include "definitions/definitionlist.h"
#include "platform/animationfile.h"
#include "platform/quiethost.h"
#include "plot/openlist.h"
#include "plot/pointcache.h"
#include "plot/render.h"
#include "plot/turn.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace kal;

namespace {

void BM_TurnTorus(benchmark::State& state, const char* suffix)
{
    QTemporaryDir dir;
    PlotState s;
    QuietHost host(&s, false);
    DefinitionList list;
    if (!dir.isValid() || !ouvreliste(s, list, dir.filePath(QStringLiteral("Lisurf.lsu"))))
        return state.SkipWithError("no list");
    list.videfiche();
    list.record.code = 2;
    list.record.setText(QStringLiteral("x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)]"
                                        "[z=f3(a,t)=2SIN(T)"));
    if (!list.ecritfiche(1) || !ouvreliste(s, list, list.path()))
        return state.SkipWithError("no record");
    s.setSpaceMode(true);
    s.Rendering = state.range(0) == 0   ? SurfaceRendering::WireFrame
                  : state.range(0) == 1 ? SurfaceRendering::HiddenLines
                                        : SurfaceRendering::Shaded;
    const QString path = dir.filePath(QStringLiteral("tour.") + QLatin1String(suffix));
    if (!AnimationFile::writes(*AnimationFile::formatOf(path)))
        return state.SkipWithError("format not written by this build");
    const TurnPlan plan = *turnFromName(QStringLiteral("oz+"));
    qint64 bytes = 0;
    for (auto _ : state) {
        // The whole export: the first trace, then the turn from the cache.
        PointCache cache;
        s.NbRangs = 0;
        QString err;
        auto file = AnimationFile::open(path, QSize(640, 480), 25, &err);
        if (!file)
            return state.SkipWithError(err.toStdString().c_str());
        if (!drawAll(s, host, list, file->frameSurface(), {1}, &err, &cache)
            || !drawTurn(s, host, list, cache, plan, *file, &err) || !file->commit(&err))
            return state.SkipWithError(err.toStdString().c_str());
        bytes = QFileInfo(path).size();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(plan.frameCount()) * double(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = double(bytes);
}

} // namespace

#ifdef KAL_HAVE_GIF
BENCHMARK_CAPTURE(BM_TurnTorus, gif, "gif")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif
#ifdef KAL_HAVE_WEBP
BENCHMARK_CAPTURE(BM_TurnTorus, webp, "webp")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif
#ifdef KAL_HAVE_VIDEO
BENCHMARK_CAPTURE(BM_TurnTorus, webm, "webm")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TurnTorus, mp4, "mp4")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif
