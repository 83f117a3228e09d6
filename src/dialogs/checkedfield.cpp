/*
 * Judges the text of a line edit with a replaceable rule and shows the resulting phrase in a
 * label. A change of text, or of rule, leads to recheck(), which asks verdict() for a fresh result
 * and copies its text to the label and tooltip. No verdict is stored, so a caller of verdict()
 * gets the answer for the text as it stands.
 */
#include "dialogs/checkedfield.h"

#include "definitions/kinds.h"
#include "definitions/definitionlist.h"
#include "formula/formula.h"
#include "services/history.h"
#include "services/prompts.h"
#include "platform/paintersurface.h"
#include "plot/axes.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/objects.h"
#include "plot/openlist.h"
#include "plot/plotters.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace kal {

CheckedField::CheckedField(QLineEdit* field, QLabel* verdict,
                           std::function<Verdict(const QString&)> regle, QObject* parent)
    : QObject(parent), field_(field), label_(verdict), rule_(std::move(regle))
{
    // The field must have its object name by now: the label's name is derived here once.
    label_->setObjectName(QStringLiteral("Verif") + field_->objectName());
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    // Two lines are kept for the verdict, shown or not, so that nothing
    // below the field moves while the user types; a longer one is read
    // whole in the tooltip.
    label_->setFixedHeight(2 * label_->fontMetrics().lineSpacing() + 2 * label_->margin());
    // With the width ignored, a long verdict wraps instead of widening the dialog.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, QColor(170, 0, 0));
    label_->setPalette(p);
    connect(field_, &QLineEdit::textChanged, this, &CheckedField::recheck);
    // Text already in the field sends no textChanged, so it is judged here.
    recheck();
}

Verdict CheckedField::verdict() const
{
    // Without a rule, a default Verdict is returned.
    return rule_ ? rule_(field_->text()) : Verdict{};
}

void CheckedField::recheck()
{
    label_->setText(verdict().text());
    label_->setToolTip(label_->text());
}

void CheckedField::setRule(std::function<Verdict(const QString&)> regle)
{
    rule_ = std::move(regle);
    // The text has not changed, so no signal would refresh the label.
    recheck();
}

} // namespace kal
