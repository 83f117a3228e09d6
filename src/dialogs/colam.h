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
    static constexpr int SwatchCount = 11;

    explicit colam(WindowServices& mainWindow, QWidget* parent = nullptr);

    // Shows the dialog in front of its parent (modal for it), its swatches
    // refreshed from the plot state. The dialog is kept when hidden.
    void openDialog();

    // The swatches take the colours of the plot state.
    void affcol();
    Colour swatch(int i) const { return swatches_[static_cast<std::size_t>(i)]; }

private:
    void choose(int i);
    void showSwatch(int i, Colour c);
    void invert();
    void printBlack();
    void okReturn();

    WindowServices& mainWindow_;
    std::array<Colour, SwatchCount> swatches_{};
    QGroupBox* Frame1_ = nullptr;
    QButtonGroup* Option1_ = nullptr;
    std::array<QLabel*, SwatchCount> Label1_{};
    QPushButton* Command1_ = nullptr;
    QPushButton* Command2_ = nullptr;
    QPushButton* Command3_ = nullptr;
    QColorDialog* chooser_ = nullptr;
    int row_ = -1; // the row the chooser is open for
};

} // namespace kal
