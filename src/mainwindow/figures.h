#pragma once
// Figure files from the window: "Mémorisation" -> "Sauver cet écran" (and
// the space panel's "&Mem") writes the whole picture as a figure in
// DossierFig; "Lire un écran mémorisé" reads one back, switching to its mode
// and list, and re-traces every curve with its own settings, labels
// included. The figure is checked whole before anything changes.

#include "services/windowservices.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace kal {

class Labels;
struct Figure;

// Where a window asked to cover `wanted` (its frame included) goes so that
// it can be seen: on the screen it overlaps most (the nearest one when it
// overlaps none), no larger than that screen's available area and wholly
// inside it. `screens` are the available areas of the screens; with none,
// wanted is kept.
QRect placeOnScreens(const QRect& wanted, const QList<QRect>& screens);

class Figures : public WindowFeature {
public:
    Figures(WindowServices& w, Labels& labels);

    // The figure file to read, empty when cancelled (default: a file dialog
    // opened in dir).
    std::function<QString(QWidget* parent, const QString& dir)> askFile;

    // Asks a simple name and saves the picture under it in DossierFig.
    void memorisons();
    // Lets the user choose a figure and restores it.
    void lecmemoire();
    // Writes the current picture to path (false, French reason in err).
    bool write(const QString& path, QString* err = nullptr);
    // Reads and restores the figure at path (false, reason told, when
    // nothing changed).
    bool read(const QString& path);

private:
    WindowServices& w_;
    Labels& labels_;
};

} // namespace kal
