#pragma once
// The parameters dialog: the frame, the ranges and steps of t and a, the
// numbers of computations, the viewpoint and direction, the rotation step,
// the roll, the pause, twelve drawing options, the order of the double loops
// and the moiré. Its two buttons store every value into the plot state,
// write the lasting ("mem.log") or the provisional ("memprovi.log")
// parameters file and have the main window reload it and redraw.

#include "services/windowservices.h"

#include <QDialog>
#include <QString>

#include <array>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kal {

class param : public QDialog {
    Q_OBJECT
public:
    static constexpr int FieldCount = 24;
    static constexpr int BoxCount = 12;

    explicit param(WindowServices& mainWindow, QWidget* parent = nullptr);

    // Opens a fresh dialog in front of parent (modal for it), filled from the
    // plot state; it is discarded when it closes.
    static param* openDialog(WindowServices& mainWindow);

    // Fills every control from the plot state and shows or hides the
    // controls of the current mode.
    void affreglage();

    // The value field k would store as it reads now, or the reason it is
    // refused (French), in full and in a word or two for the readout.
    struct Reading {
        std::optional<double> value;
        QString refusal;
        QString brief;
    };
    Reading readField(int k) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Stores every value, writes file and has the window reload it with
    // reload selector selector ("Mé&morisation et retour": "mem.log", 0;
    // "&Retour sans mémorisation": "memprovi.log", 1).
    void storeAndReturn(const QString& file, int selector);
    void showReading(int k);

    WindowServices& mainWindow_;
    std::array<QLineEdit*, FieldCount> Text1_{};
    std::array<QLabel*, FieldCount> readouts_{};
    std::array<QLabel*, 19> Label1_{};
    std::array<QCheckBox*, BoxCount> Check1_{};
    QCheckBox* Check2_ = nullptr;
    QButtonGroup* Option2_ = nullptr;
    QButtonGroup* Option1_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QPushButton* Command2_ = nullptr;
    // Each field's text as affreglage wrote it: an unchanged field keeps its
    // variable's exact value.
    std::array<QString, FieldCount> filled_{};
};

} // namespace kal
