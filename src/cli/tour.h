#pragma once
// kalimbre-cli render --tour: the full turn of the picture written as an
// animation (GIF, WebP or video, as this build can), the same frames as the
// window's full turn.
//
// How render uses it:
//   options += tourOptions();
//   if (tourAsked(p)) request = readTour(p, &why);   // before drawing
//   auto film = TourFile::open(outPath, size, *request, &err);
//   film->draw(state, host, list, figure, records, &skipped, &err, colours);
//   film->commit(&err);

#include "plot/turn.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kal {

class AnimationFile;
class DefinitionList;
class Host;
class PointCache;
struct Figure;
struct PlotState;

struct TourRequest {
    TurnPlan plan;
    int fps = 25;
};

// --tour, --images, --ips.
QList<QCommandLineOption> tourOptions();
// Whether one of them was given.
bool tourAsked(const QCommandLineParser& p);
// The turn asked for; nothing, with the French message in err (naming the
// option), when a value is unreadable or --images, --ips come without --tour.
std::optional<TourRequest> readTour(const QCommandLineParser& p, QString* err);
// The lines of the usage that tell of the turn, with the formats this build
// writes.
QString tourUsage();

class TourFile {
public:
    // Null with a French reason when the animation cannot be written there.
    static std::unique_ptr<TourFile> open(const QString& path, QSize size, const TourRequest& r,
                                          QString* err);
    ~TourFile();

    // Traces the records (or the figure, with its labels on every frame)
    // once, then draws every frame of the turn from the points kept. As
    // drawAll and drawFigure: false with the French reason in err.
    bool draw(PlotState& s, Host& host, DefinitionList& list, const Figure* figure,
              const std::vector<std::int32_t>& records, std::vector<int>* skipped, QString* err,
              const std::vector<Colour>& colours = {});
    bool commit(QString* err);

private:
    TourFile() = default;
    TourRequest request_;
    std::unique_ptr<AnimationFile> file_;
};

} // namespace kal
