/*
 * Reads the options of a full turn and writes that turn as an animation. readTour() checks the
 * options into a TourRequest, which TourFile::open() keeps together with the opened output. draw()
 * then computes the points once into a cache and lets drawTurn() produce the frames from it, and
 * commit() ends the work on the output file. Errors come back as text in err, with an empty or
 * false result.
 */
#include "cli/tour.h"

#include "platform/animationfile.h"
#include "plot/figure.h"
#include "plot/pointcache.h"
#include "plot/render.h"

namespace kal {

namespace {

// The three options are shared by tourOptions(), tourAsked() and readTour(), so the parser and the
// readers use the same names.
const QCommandLineOption TourOption(
    QStringLiteral("tour"),
    QStringLiteral("écrit le tour complet en animation : autour de Oz, Oy, Ox ou de la vision, "
                   "dans un sens ou l'autre"),
    QStringLiteral("oz+|oz-|oy+|oy-|ox+|ox-|vision+|vision-"));
const QCommandLineOption ImagesOption(QStringLiteral("images"),
                                      QStringLiteral("images du tour (72 : une tous les 5°)"),
                                      QStringLiteral("N"));
const QCommandLineOption FpsOption(QStringLiteral("ips"), QStringLiteral("images par seconde"),
                                   QStringLiteral("N"));

// Both bounds are allowed values, and err must not be null, as it is written without a test.
std::optional<int> readCount(const QCommandLineParser& p, const QCommandLineOption& o, int low,
                             int high, QString* err)
{
    bool ok = false;
    const QString v = p.value(o);
    const int n = v.trimmed().toInt(&ok);
    if (!ok || n < low || n > high) {
        *err = QStringLiteral("--%1 illisible : « %2 » (un nombre entier de %3 à %4)")
                   .arg(o.names().first(), v)
                   .arg(low)
                   .arg(high);
        return std::nullopt;
    }
    return n;
}

} // namespace

QList<QCommandLineOption> tourOptions() { return {TourOption, ImagesOption, FpsOption}; }

bool tourAsked(const QCommandLineParser& p)
{
    // True for --images or --ips alone as well, so that readTour() gets to refuse them.
    return p.isSet(TourOption) || p.isSet(ImagesOption) || p.isSet(FpsOption);
}

std::optional<TourRequest> readTour(const QCommandLineParser& p, QString* err)
{
    if (!p.isSet(TourOption)) {
        *err = QStringLiteral("--images et --ips vont avec --tour");
        return std::nullopt;
    }
    const auto plan = turnFromName(p.value(TourOption));
    if (!plan) {
        *err = QStringLiteral("--tour illisible : « %1 » (oz+, oz-, oy+, oy-, ox+, ox-, vision+ "
                              "ou vision-)")
                   .arg(p.value(TourOption));
        return std::nullopt;
    }
    TourRequest r;
    // The whole plan is copied before --images changes its steps; the other way round, the copy
    // would undo the count.
    r.plan = *plan;
    if (p.isSet(ImagesOption)) {
        const auto n = readCount(p, ImagesOption, 1, TurnPlan::MaxSteps, err);
        if (!n)
            return std::nullopt;
        r.plan.steps = *n;
    }
    if (p.isSet(FpsOption)) {
        const auto n = readCount(p, FpsOption, 1, AnimationFile::MaxFramesPerSecond, err);
        if (!n)
            return std::nullopt;
        r.fps = *n;
    }
    return r;
}

QString tourUsage()
{
    const QStringList written = AnimationFile::suffixesWritten();
    return QStringLiteral(
               "  kalimbre-cli render ... --tour oz+|oz-|oy+|oy-|ox+|ox-|vision+|vision-\n"
               "                      [--images N] [--ips N] -o ANIMATION\n"
               "      écrit le tour complet de l'espace, comme le fait la fenêtre, en\n"
               "      animation : N pas du tour (72 par défaut, un tous les 5°), de la vue de\n"
               "      départ à celle de la fin, soit N + 1 images, à --ips images par seconde\n"
               "      (25 par défaut). Formats de cette version : %1.\n")
        .arg(written.isEmpty() ? QStringLiteral("aucun")
                               : QStringLiteral(".") + written.join(QStringLiteral(", .")));
}

std::unique_ptr<TourFile> TourFile::open(const QString& path, QSize size, const TourRequest& r,
                                         QString* err)
{
    auto file = AnimationFile::open(path, size, r.fps, err);
    if (!file)
        return nullptr;
    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<TourFile> t(new TourFile);
    t->request_ = r;
    t->file_ = std::move(file);
    return t;
}

// Defined here, where AnimationFile is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
TourFile::~TourFile() = default;

bool TourFile::draw(PlotState& s, Host& host, DefinitionList& list, const Figure* figure,
                    const std::vector<std::int32_t>& records, std::vector<int>* skipped,
                    QString* err, const std::vector<Colour>& colours)
{
    // Filled by the first picture and read by drawTurn() below, so it has to outlive both calls.
    PointCache cache;
    // The first picture traces the definitions and keeps their points; it
    // is not a frame.
    Surface& surface = file_->frameSurface();
    const bool traced = figure ? drawFigure(s, host, list, surface, *figure, skipped, err, &cache)
                               : drawAll(s, host, list, surface, records, err, &cache, colours);
    if (!traced)
        return false;
    // This callback draws the labels on the frames of the turn. It keeps the bare pointer and
    // stays set after draw() returns, so the figure must live as long as frames may be drawn.
    if (figure)
        file_->decorate = [figure](Surface& frame) {
            for (const FigureLabel& l : figure->labels)
                drawLabel(frame, l);
        };
    if (drawTurn(s, host, list, cache, request_.plan, *file_, err))
        return true;
    // The file's own reason, when it has one, replaces what drawTurn() left in err.
    if (err && !file_->failure().isEmpty())
        *err = file_->failure();
    return false;
}

bool TourFile::commit(QString* err) { return file_->commit(err); }

} // namespace kal
