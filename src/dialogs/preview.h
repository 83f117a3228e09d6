#pragma once
// The live preview of the definition being typed.

#include "dialogs/dialogmainwindow.h"
#include "plot/plotstate.h"
#include "plot/tracedriver.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>

class QTimer;

namespace kal {

class Surface;

// Draws on target the axes of the current mode and, when text is a
// definition of kind code, its trace with the settings of s, through the
// same plotters as a trace of the list. s is a copy: the curve memory and
// every table of the caller stay as they were. The trace stops after about
// budgetMs milliseconds (timedOut then tells so).
IssueTrace drawPreview(PlotState s, std::int16_t code, const QString& text, Surface& target,
                       int budgetMs, QString* reason = nullptr, bool* timedOut = nullptr);

// The live preview: a small picture of the definition being typed, redrawn
// about 150 ms after the last change. Named "Apercu".
class Preview : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 320;
    static constexpr int Height = 240;
    static constexpr int Delay = 150;

    explicit Preview(DialogMainWindow& mainWindow, QWidget* parent = nullptr);

    // What to draw: a kind and the text it would be stored with (empty
    // text: the axes alone). Restarts the delay.
    void request(std::int16_t code, const QString& text);
    // Draws now (the delay's end).
    void redraw();

    const QImage& image() const { return image_; }
    // How many times the picture was drawn.
    int drawCount() const { return drawCount_; }
    // Whether the last picture holds a trace (a right definition).
    bool traced() const { return traced_; }
    // Why the last picture holds no trace, or only the start of one, as the
    // trace tells it; empty when it was drawn, or when nothing was typed.
    // It is written over the picture and is its tooltip.
    const QString& reason() const { return reason_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DialogMainWindow& mainWindow_;
    QTimer* timer_;
    QImage image_;
    std::int16_t code_ = -1;
    QString text_;
    int drawCount_ = 0;
    bool traced_ = false;
    bool timedOut_ = false;
    QString reason_;
};

} // namespace kal
