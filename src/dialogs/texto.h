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
    virtual int nombreElements() const = 0;
    // Label k as it is shown (0: the template).
    virtual FigureLabel label(int k) const = 0;
    // The drawing's background.
    virtual Colour fondDessin() const = 0;
    // "OK,Retour": label k takes the text and look chosen.
    virtual void applique(int k, const FigureLabel& choix) = 0;
};

// The fonts of Option1(0..4) and the sizes of List1.
extern const char* const PolicesTexto[5];
QString nomPoliceTexto(int i);

// The screen font of a label: the five fonts of the labels dialog resolved
// to the nearest installed family, at the label's size and style.
QFont policeLabel(const FigureLabel& l);
// The text as shown: the "Symbol" font shows Greek letters for Latin keys.
QString texteAffiche(const FigureLabel& l);
QColor couleurQt(Colour c);

class texto : public QDialog {
    Q_OBJECT
public:
    texto(LabelsSource& labels, QWidget* parent = nullptr);

    // Fills the menu and loads the newest label (run at every activation).
    void raffich();
    // Loads the look and text of label k (0: the template) into the dialog.
    void affmem(int k);
    // The label being edited.
    int LabelCourant() const { return courant_; }
    // What "OK,Retour" would give the label.
    FigureLabel choix() const;

protected:
    bool event(QEvent* e) override;

private:
    void apercu();
    void ok();

    LabelsSource& labels_;
    int courant_ = 0;
    QLineEdit* text1_ = nullptr;
    QLabel* preview_ = nullptr;
    QButtonGroup* option1_ = nullptr;
    QButtonGroup* option2_ = nullptr;
    QListWidget* list1_ = nullptr;
    QCheckBox* check1_[3] = {};
    QMenu* menu_ = nullptr;
    QMenu* suivants_ = nullptr;
    QString police_ = QStringLiteral("Arial");
    double taille_ = 8;
    Colour couleur_ = 0;
};

} // namespace kal
