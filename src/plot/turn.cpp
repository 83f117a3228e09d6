/*
 * Computes the successive viewpoints of a full turn in space and draws one picture for each on a
 * sink. drawTurn checks the request with turnRefusal, then a TurnViews saves the view held in the
 * plot state and overwrites it frame by frame, ahead of each redrawRows on that same state. The
 * angle is carried from one frame to the next, so frames must be placed in ascending order. The
 * saved view comes back when the TurnViews goes out of scope, on success and failure alike.
 */
#include "plot/turn.h"

#include "plot/frame.h"
#include "plot/render.h"

#include <cmath>

namespace kal {

namespace {

struct TurnName {
    const char* name;
    TurnAxis axis;
    int sens;
};
// The names must stay in lower case, since turnFromName lowers its input before comparing.
constexpr TurnName TurnNames[] = {
    {"oz+", TurnAxis::Oz, 1},     {"oz-", TurnAxis::Oz, -1},
    {"oy+", TurnAxis::Oy, 1},     {"oy-", TurnAxis::Oy, -1},
    {"ox+", TurnAxis::Ox, 1},     {"ox-", TurnAxis::Ox, -1},
    {"vision+", TurnAxis::Vision, 1}, {"vision-", TurnAxis::Vision, -1},
};

} // namespace

std::optional<TurnPlan> turnFromName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    for (const TurnName& t : TurnNames)
        if (n == QLatin1String(t.name)) {
            TurnPlan plan;
            plan.axis = t.axis;
            plan.sens = t.sens;
            return plan;
        }
    return std::nullopt;
}

QString turnName(const TurnPlan& plan)
{
    // A zero sens counts as positive, as it does in the TurnViews constructor.
    for (const TurnName& t : TurnNames)
        if (t.axis == plan.axis && t.sens == (plan.sens < 0 ? -1 : 1))
            return QLatin1String(t.name);
    return {};
}

TurnViews::TurnViews(PlotState& s, const TurnPlan& plan)
    : s_(s), plan_(plan), step_(2 * ProgramPi / (plan.steps > 0 ? plan.steps : 1)),
      startX_(s.Xviseur), startY_(s.Yviseur), startZ_(s.Zviseur), dirX_(s.Xdirection),
      dirY_(s.Ydirection), dirZ_(s.Zdirection), rotadir_(s.Rotadir)
{
    plan_.sens = plan.sens < 0 ? -1 : 1;
    // The radius and the polar angle of the viewpoint in the plane of the
    // axis, as the window's turn measures them when it starts.
    double u = 0, v = 0;
    switch (plan_.axis) {
    case TurnAxis::Oz: u = s.Xviseur; v = s.Yviseur; break;
    case TurnAxis::Oy: u = s.Xviseur; v = s.Zviseur; break;
    case TurnAxis::Ox: u = s.Yviseur; v = s.Zviseur; break;
    case TurnAxis::Vision: break;
    }
    radius_ = std::sqrt(u * u + v * v);
    startAngle_ = u == 0 && v == 0 ? 0 : std::atan2(v, u);
    // One step short of the start, because place(0) adds a step before placing: for "oz+" with 72
    // steps from 30 degrees, angle_ begins at 25 and frame 0 lands on 30.
    angle_ = startAngle_ - plan_.sens * step_;
}

// Works from the fixed radius_ and the given angle, not from the previous viewpoint, so rounding
// Zviseur to single precision does not build up over the frames.
void TurnViews::placeAngle(double angle)
{
    const double u = radius_ * std::cos(angle);
    const double v = radius_ * std::sin(angle);
    switch (plan_.axis) {
    case TurnAxis::Oz: s_.Xviseur = u; s_.Yviseur = v; break;
    case TurnAxis::Oy: s_.Xviseur = u; s_.Zviseur = toSingle(v); break;
    case TurnAxis::Ox: s_.Yviseur = u; s_.Zviseur = toSingle(v); break;
    case TurnAxis::Vision: break;
    }
}

void TurnViews::place(int k)
{
    restored_ = false;
    const bool last = k >= plan_.steps;
    if (plan_.axis == TurnAxis::Vision) {
        // The roll starts from no roll at all, adds a step a frame and comes
        // back to none.
        for (; next_ <= k; ++next_)
            roll_ = next_ == 0 ? 0 : roll_ + plan_.sens * step_;
        s_.Rotadir = last ? 0 : roll_;
        return;
    }
    // Copied from the saved values rather than reached by adding steps, so accumulated rounding
    // cannot leave the end beside the start.
    if (last) {
        // The end of the turn: the start viewpoint, looking at the origin.
        s_.Xviseur = startX_;
        s_.Yviseur = startY_;
        s_.Zviseur = startZ_;
    } else {
        // next_ is the first frame whose step is not yet added: skipped frames are caught up, but
        // an earlier k leaves the angle where it stands.
        for (; next_ <= k; ++next_)
            angle_ += plan_.sens > 0 ? step_ : -step_;
        placeAngle(angle_);
    }
    s_.Xdirection = -s_.Xviseur;
    s_.Ydirection = -s_.Yviseur;
    s_.Zdirection = -static_cast<double>(s_.Zviseur);
}

void TurnViews::restore()
{
    // After an explicit restore() the destructor does nothing, so it cannot overwrite later
    // changes to the view; place() arms it again.
    if (restored_)
        return;
    restored_ = true;
    s_.Xviseur = startX_;
    s_.Yviseur = startY_;
    s_.Zviseur = startZ_;
    s_.Xdirection = dirX_;
    s_.Ydirection = dirY_;
    s_.Zdirection = dirZ_;
    s_.Rotadir = rotadir_;
}

QString turnRefusal(const PlotState& s, const TurnPlan& plan)
{
    if (s.traceRunning)
        return QStringLiteral("Un tracé est déjà en cours.");
    if (!s.ModeEspace)
        return QStringLiteral("Le tour complet se fait dans l'espace seulement.");
    if (plan.steps < 1 || plan.steps > TurnPlan::MaxSteps)
        return QStringLiteral("Nombre d'images impossible : %1 (de 1 à %2).")
            .arg(plan.steps)
            .arg(TurnPlan::MaxSteps);
    return {};
}

bool drawTurn(PlotState& s, Host& host, DefinitionList& list, PointCache& cache,
                 const TurnPlan& plan, FrameSink& sink, QString* err)
{
    const auto failure = [&](const QString& m) {
        if (err)
            *err = m;
        return false;
    };
    if (const QString why = turnRefusal(s, plan); !why.isEmpty())
        return failure(why);
    TurnViews views(s, plan);
    const int count = plan.frameCount();
    for (int k = 0; k < count; ++k) {
        views.place(k);
        // redrawRows is given err itself, so its failure is passed on without a text from here.
        if (!redrawRows(s, host, list, sink.frameSurface(), &cache, err))
            return false;
        if (!sink.frameDone(k, count))
            return failure(QStringLiteral("L'animation a été interrompue."));
    }
    return true;
}

} // namespace kal
