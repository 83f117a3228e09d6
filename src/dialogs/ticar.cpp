/*
 * Builds five input frames, one per kind of object, stacked in one column and hidden until choose
 * shows one. Choosing a kind sets code_, copies it to the shared CodeCourbe, swaps the visible
 * frame and refreshes the list and the preview. Storing is refused while code_ is negative, then
 * goes through the base class; fieldsOf hands out the fields of one kind.
 */
#include "dialogs/ticar.h"

#include "definitions/kinds.h"
#include "definitions/definitionlist.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kal {

namespace {

// The fields of each frame, by control name.
const char* const FieldNames[5][3] = {
    {"Text1_0", "Text1_1", nullptr},
    {"Text2_0", "Text2_1", "Text2_2"},
    {"Text3_0", nullptr, nullptr},
    {"Text4_0", "Text4_1", nullptr},
    {"Text4_2", nullptr, nullptr},
};

} // namespace

ticar::ticar(DialogMainWindow& mainWindow)
    : DefinitionEditor(mainWindow, DefinitionDialog::Objects, QStringLiteral("ticar"),
                       QStringLiteral("Choisissez votre fonction"))
{
    // Read once: the captions and checks built below keep this mode for the life of the dialog.
    const bool inSpace = state().ModeEspace;
    auto* root = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    root->setMenuBar(menus);
    addKindMenu(menus, QStringLiteral("CHOISISSEZ"), QStringLiteral("mnuL"),
                QStringLiteral("mnuf"));
    QAction* mnuret = menus->addAction(QStringLiteral("RETOUR"));
    mnuret->setObjectName(QStringLiteral("mnuret"));
    connect(mnuret, &QAction::triggered, this, &QWidget::close);

    auto* top = new QHBoxLayout;
    root->addLayout(top);
    auto* left = new QVBoxLayout;
    top->addLayout(left, 1);
    for (int i = 0; i < 5; ++i) {
        const KindFacts& k = kindAt(i);
        // The frame of the plane through a point keeps its caption in both modes.
        frame1_[i] = new QGroupBox(k.frameCaptionIn(inSpace || i == 1), this);
        frame1_[i]->setObjectName(QStringLiteral("Frame1_%1").arg(i));
        auto* grid = new QGridLayout(frame1_[i]);
        const bool equation = k.keepsEquation;
        // Counts the names up to the first null. The bound of 3 is tested first, so a full row is
        // not read past its end: row 0 gives 2, row 1 gives 3, row 2 gives 1.
        int fields = 0;
        while (fields < 3 && FieldNames[i][fields])
            ++fields;
        // Over each field, the part of the caption that names it.
        const QStringList parts = captionParts(frame1_[i]->title(), fields);
        for (int j = 0; j < 3 && FieldNames[i][j]; ++j) {
            // The check outlives the constructor, so it takes both locals by value.
            CheckedField* f = addField(frame1_[i], QString::fromLatin1(FieldNames[i][j]),
                                       [equation, inSpace](const QString& t) {
                                           return equation ? checkEquation(t)
                                                           : checkPoint(t, inSpace);
                                       });
            f->field()->setMinimumWidth(180);
            // A lone field gets no legend, since the whole frame caption belongs to it; an empty
            // parts list also leaves row 0 blank.
            if (fields > 1 && !parts.isEmpty()) {
                auto* legend = new QLabel(parts[j], frame1_[i]);
                legend->setObjectName(QStringLiteral("Legende") + f->field()->objectName());
                legend->setTextFormat(Qt::PlainText);
                grid->addWidget(legend, 0, j);
            }
            grid->addWidget(f->field(), 1, j);
            grid->addWidget(f->label(), 2, j);
            checks_[i] << f;
        }
        left->addWidget(frame1_[i]);
        frame1_[i]->hide();
    }
    addStoreButton(left);
    addPreview(top);
    list2_ = addDefinitionList(mainWindow, this, root, PickLineCaption);
    recallOnDoubleClick(list2_);
    resize(1000, 600);

    chargeliste(list2_);
    updatePreview();
}

void ticar::choose(int i)
{
    // The range is tested before kindAt is called. An index outside 0 to 4, or a kind not offered
    // in the current mode, changes nothing.
    if (i < 0 || i > 4 || !kindAt(i).offeredIn(state().ModeEspace))
        return;
    code_ = kindAt(i).code;
    state().CodeCourbe = std::int16_t(code_);
    for (int j = 0; j < 5; ++j)
        frame1_[j]->setVisible(j == i);
    chargeliste(list2_);
    updatePreview();
}

QList<CheckedField*> ticar::fieldsOf(const KindFacts& k) const
{
    // menuIndex is the row filled by the constructor, so it must lie in 0 to 4: 3 returns Text4_0
    // and Text4_1, 4 returns Text4_2 alone.
    return checks_[k.menuIndex];
}

void ticar::memoire()
{
    if (code_ < 0) {
        message(QStringLiteral("Choisissez d'abord le type d'objet"));
        return;
    }
    // The fields are stored as typed once the user agreed to store each
    // one the live check refuses.
    storeDefinition();
}

} // namespace kal
