#pragma once
// Text labels on the drawing: window elements laid over the drawing area,
// not pixels of it, so that clearing, inverting, zooming or rotating the
// picture leaves them in place. Element 0 is the hidden template "texte à
// afficher"; the user's labels are 1..n, numbered without gaps in creation
// order. Shift (or Alt) + right release on the drawing creates one and opens
// the labels dialog; on a label, a right release asks its colour (no key),
// font (Shift) or size (Ctrl); a double click deletes it.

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
    Labels(WindowServices& w, DrawingArea& zone);
    ~Labels() override;

    // --- WindowFeature ----------------------------------------------------
    void drawingCleared() override { videlabel(); }
    bool creeLabel(double x, double y) override;

    // --- LabelsSource (the labels dialog) ---------------------------------
    int nombreElements() const override { return int(elements_.size()); }
    FigureLabel label(int k) const override;
    Colour fondDessin() const override;
    void applique(int k, const FigureLabel& choix) override;

    // The user's labels 1..n, as figures keep them.
    std::vector<FigureLabel> etiquettes() const;
    int NbLabels() const { return int(elements_.size()) - 1; }
    // Removes labels n down to 1; the template stays.
    void videlabel();
    // Deletes label i (1..n) and closes the gap.
    void arralb3(int i);
    // The labels of a figure, created and shown.
    void remplace(const std::vector<FigureLabel>& labels);
    // The template shows a figure's caption (top left, green, Arial 12).
    void legende(const QString& texte);
    // The widget of element k (tests), null when none.
    QLabel* widget(int k) const;
    texto* dialogue() const { return texto_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Element {
        QLabel* w = nullptr;
        FigureLabel d;
    };
    QLabel* nouveauWidget();
    void montre(Element& e);
    void infobulles();
    int indexDe(QObject* o) const;
    void clicDroit(int i, Qt::KeyboardModifiers m);

    WindowServices& w_;
    DrawingArea& zone_;
    std::vector<Element> elements_;
    QPointer<texto> texto_;
    // The label waiting for "OK,Retour" (0: none).
    int enAttente_ = 0;
};

} // namespace kal
