#pragma once
// The colours dialog: the eleven colours of the plot state, each shown as a
// swatch. Choosing a row opens the colour chooser; "INVERSER" complements
// every swatch, "Pour ImpriNoir" gives black on white; "OK RETOUR" makes the
// swatches the current colours, repaints the background and redraws the
// axes. The swatches are a working copy: nothing is stored before "OK
// RETOUR", and closing the window by its frame stores nothing.

#include "services/windowservices.h"
#include "plot/plotstate.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QColorDialog;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kal {

class colam : public QDialog {
    Q_OBJECT
public:
    static constexpr int NbCouleurs = 11;

    explicit colam(WindowServices& fenetre, QWidget* parent = nullptr);

    // Shows the dialog in front of its parent (modal for it), its swatches
    // refreshed from the plot state. The dialog is kept when hidden.
    void ouvre();

    // The swatches take the colours of the plot state.
    void affcol();
    Colour swatch(int i) const { return swatches_[static_cast<std::size_t>(i)]; }

private:
    void choisit(int i);
    void montre(int i, Colour c);
    void inverser();
    void impriNoir();
    void okRetour();

    WindowServices& fenetre_;
    std::array<Colour, NbCouleurs> swatches_{};
    QGroupBox* Frame1_ = nullptr;
    QButtonGroup* Option1_ = nullptr;
    std::array<QLabel*, NbCouleurs> Label1_{};
    QPushButton* Command1_ = nullptr;
    QPushButton* Command2_ = nullptr;
    QPushButton* Command3_ = nullptr;
    QColorDialog* choix_ = nullptr;
    int ligne_ = -1; // the row the chooser is open for
};

} // namespace kal
