#pragma once
// "Mémorisation" -> "Exporter l'animation…": the full turn of the space
// picture written as an animation (animated GIF, animated WebP or video, as
// this build can): the same viewpoints as "Tour complet" step by step, about
// the axis chosen or the roll, drawn from the points the rotation cache
// keeps, with the labels over every frame. A progress window with a Cancel
// button follows the frames; nothing appears at the path before the file is
// complete, and a cancel or a failure leaves any old file as it was.

#include "plot/turn.h"
#include "services/windowservices.h"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kal {

struct AnimationSettings {
    TurnPlan plan;
    QSize size;
    int fps = 25;
};

class ExportAnimation : public WindowFeature {
public:
    explicit ExportAnimation(WindowServices& w);

    // The file to write, empty when cancelled (default: a file dialog that
    // offers the formats this build writes).
    std::function<QString(QWidget* parent, const QString& suggestion)> askFile;
    // The turn, size and rate, or nothing when cancelled (default: a
    // dialog, filled in with the settings given).
    std::function<std::optional<AnimationSettings>(QWidget* parent, const AnimationSettings&)>
        askSettings;
    // Called after each frame (frames written, their number); false cancels
    // (default: a progress window with "Annuler").
    std::function<bool(int done, int count)> onFrame;

    // Asks the settings and the file, then exports.
    void askAndExport();
    // Writes the turn into path. False, with the French reason in err, when
    // nothing was written (cancelled included).
    bool exportTo(const QString& path, const AnimationSettings& settings,
                     QString* err = nullptr);

    // The captions of the turns, in the order of "Tour complet".
    static QStringList turns();

private:
    WindowServices& w_;
    AnimationSettings last_;
};

} // namespace kal
