#pragma once
// Text labels on the drawing: window elements laid over the drawing area,
// not pixels of it, so that clearing, inverting, zooming or rotating the
// picture leaves them in place. Element 0 is the hidden template "texte à
// afficher"; the user's labels are 1..n, numbered without gaps in creation
// order. Shift (or Alt) + right release on the drawing creates one and opens
// the labels dialog; on a label, a right release asks its colour (no key),
// font (Shift) or size (Ctrl); a double click deletes it; pressing the left
// button on a label and dragging moves it (one step of the undo history).
// A label waiting for its dialog's "OK,Retour" is not part of the picture:
// figures, exports and prints leave it out, and cancelling the dialog
// removes it. The template also shows a figure's caption; clearing the
// drawing (a new list, a mode change, "Efface Ecran") removes the caption.

#include "dialogs/texto.h"
#include "services/windowservices.h"
#include "plot/figure.h"

#include <QFont>
#include <QObject>
#include <QPointer>

#include <vector>

class QLabel;

namespace kal {

class DrawingArea;

class Labels : public QObject, public WindowFeature, public LabelsSource {
    Q_OBJECT
public:
    Labels(WindowServices& w, DrawingArea& area);
    ~Labels() override;

    // --- WindowFeature ----------------------------------------------------
    void drawingCleared() override
    {
        videlabel();
        removeLegend();
    }
    bool createLabel(double x, double y) override;

    // --- LabelsSource (the labels dialog) ---------------------------------
    int labelCount() const override { return int(elements_.size()); }
    FigureLabel label(int k) const override;
    Colour drawingBackground() const override;
    void applyLabel(int k, const FigureLabel& choice) override;

    // The user's labels 1..n, as figures keep them (the one waiting for its
    // dialog left out).
    std::vector<FigureLabel> figureLabels() const;
    int NbLabels() const { return int(elements_.size()) - 1; }
    // Removes labels n down to 1; the template stays.
    void videlabel();
    // Deletes label i (1..n) and closes the gap.
    void arralb3(int i);
    // The labels of a figure, created and shown.
    void replace(const std::vector<FigureLabel>& labels);
    // The template shows a figure's caption (green, Arial 12), at the left
    // edge: at the top, or lower where it would cover a text of the axes.
    void setLegend(const QString& text);
    // The caption is hidden (the template).
    void removeLegend();
    // The widget of element k (tests), null when none.
    QLabel* widget(int k) const;
    texto* dialog() const { return texto_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Element {
        QLabel* w = nullptr;
        FigureLabel d;
    };
    QLabel* newWidget();
    void refresh(Element& e);
    void updateTooltips();
    int indexOf(QObject* o) const;
    void rightClick(int i, Qt::KeyboardModifiers m);
    // Label i is placed at pixels (its top-left corner on the drawing
    // area), as one step of the history.
    void move(int i, QPoint pixels);
    // The top of the caption, twips: below every text of the axes its box
    // (width, height in twips, at the left edge) would cover.
    double legendHeight(double width, double height) const;

    WindowServices& w_;
    DrawingArea& area_;
    std::vector<Element> elements_;
    QPointer<texto> texto_;
    // The label waiting for "OK,Retour" (0: none).
    int pending_ = 0;
    // The drag of a label in progress (i = 0: none): where the press was
    // (global pixels) and where the label stood then.
    struct Drag {
        int i = 0;
        QPoint start;
        QPoint position;
        bool moved = false;
    };
    Drag drag_;
};

} // namespace kal
