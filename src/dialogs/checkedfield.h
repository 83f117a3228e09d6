#pragma once
// The live check of a typed field.

#include "plot/fieldcheck.h"

#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

namespace kal {

// A formula, point or equation field with its verdict shown below it. The
// field keeps its control name; the verdict's label is named "Verif" + that
// name (VerifText2_0).
class CheckedField : public QObject {
    Q_OBJECT
public:
    CheckedField(QLineEdit* field, QLabel* verdict, std::function<Verdict(const QString&)> regle,
                 QObject* parent);
    Verdict verdict() const;
    void recheck();
    QLineEdit* field() const { return field_; }
    QLabel* label() const { return label_; }
    void setRule(std::function<Verdict(const QString&)> regle);

private:
    QLineEdit* field_;
    QLabel* label_;
    std::function<Verdict(const QString&)> rule_;
};

} // namespace kal
