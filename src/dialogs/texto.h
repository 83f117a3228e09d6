#pragma once
// The text labels dialog "Choisissez bien": the text, font, size, style and
// colour of the label just created on the drawing, with a preview on the
// drawing's background and the menu "Labels en mémoire", which loads the
// look and text of a label already there (or of the template, "Nouveau").
//
// The labels belong to the main window; the dialog reaches them through
// LabelsSource.

#include "plot/figure.h"

#include <QColor>
#include <QDialog>
#include <QFont>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace kal {

class LabelsSource {
public:
    virtual ~LabelsSource() = default;
    // The number of elements, the template 0 included.
    virtual int labelCount() const = 0;
    // Label k as it is shown (0: the template).
    virtual FigureLabel label(int k) const = 0;
    // The drawing's background.
    virtual Colour drawingBackground() const = 0;
    // "OK,Retour": label k takes the text and look chosen.
    virtual void applyLabel(int k, const FigureLabel& label) = 0;
};

// The fonts of Option1(0..4) and the sizes of List1.
extern const char* const TextoFonts[5];
QString textoFontName(int i);

// The screen font of a label: the five fonts of the labels dialog resolved
// to the nearest installed family, at the label's size and style.
QFont fontOf(const FigureLabel& l);
// The text as shown: the "Symbol" font shows Greek letters for Latin keys.
QString shownText(const FigureLabel& l);

class texto : public QDialog {
    Q_OBJECT
public:
    texto(LabelsSource& labels, QWidget* parent = nullptr);

    // Fills the menu and loads the newest label (run at every activation).
    void raffich();
    // Loads the look and text of label k (0: the template) into the dialog.
    void affmem(int k);
    // The label being edited.
    int LabelCourant() const { return current_; }
    // What "OK,Retour" would give the label.
    FigureLabel chosen() const;

protected:
    bool event(QEvent* e) override;

private:
    void updatePreview();
    void ok();

    LabelsSource& labels_;
    int current_ = 0;
    QLineEdit* text1_ = nullptr;
    QLabel* preview_ = nullptr;
    QButtonGroup* option1_ = nullptr;
    QButtonGroup* option2_ = nullptr;
    QListWidget* list1_ = nullptr;
    QCheckBox* check1_[3] = {};
    QMenu* menu_ = nullptr;
    QMenu* nextLabels_ = nullptr;
    QString fontName_ = QStringLiteral("Arial");
    double size_ = 8;
    Colour colour_ = 0;
};

} // namespace kal
