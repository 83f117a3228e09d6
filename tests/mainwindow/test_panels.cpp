// The side panels beside the drawing, and what a resize of the window does
// to the picture.

#include "windowfixture.h"

#include <QCheckBox>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

using namespace kal;
using namespace kaltest;

namespace {

void resizeAndSettle(QWidget* w, QSize s)
{
    w->resize(s);
    QApplication::processEvents();
}

} // namespace

TEST_F(WindowTest, PanelsAreReadableAndTheDrawingEndsWhereTheyBegin)
{
    open();
    for (const QSize size : {QSize(1000, 720), QSize(1900, 1040)}) {
        resizeAndSettle(w.get(), size);
        QWidget* area = w->drawingArea();
        auto* panel = child<QScrollArea>("Frame1Defilant");
        ASSERT_TRUE(panel->isVisible());
        // Side by side: the drawing ends where the panel begins.
        EXPECT_EQ(area->geometry().right() + 1, panel->geometry().left()) << size.width();
        EXPECT_EQ(area->height(), panel->height());

        // The desktop's font, and every control shows its whole caption.
        auto* frame = child<QFrame>("Frame1");
        EXPECT_EQ(frame->font().pointSizeF(), QApplication::font().pointSizeF());
        for (QAbstractButton* b : frame->findChildren<QAbstractButton*>())
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
        // The readouts hold their lines; the section list at least six rows.
        w->affviseur();
        w->affou();
        QApplication::processEvents();
        for (const char* l : {"Label1", "Label2", "Label3"}) {
            auto* label = child<QLabel>(l);
            EXPECT_GE(label->height(), label->sizeHint().height()) << l;
            EXPECT_GE(label->width(), label->sizeHint().width()) << l;
        }
        child<QRadioButton>("Option1_2")->click();
        auto* list = child<QListWidget>("List1");
        ASSERT_GT(list->count(), 6);
        EXPECT_GE(list->viewport()->height(), 6 * list->sizeHintForRow(0));

        // The picture with the ends of its axes stays in the drawing area.
        trigger("mnuf_1");
        const double tx = w->drawingArea()->twipsPerPixelX();
        EXPECT_NEAR(st().LargeurDessin + 400, area->width() * tx, 1);
        EXPECT_NEAR(st().HauteurDessin + 350, area->height() * w->drawingArea()->twipsPerPixelY(), 1);
    }
}

TEST_F(WindowTest, AResizeRedrawsTheRememberedCurvesInTheNewSizeOnceItSettles)
{
    open();
    resizeAndSettle(w.get(), QSize(1000, 720));
    QTest::qWait(800);
    trigger("mnufa_1");
    const double xmin = st().Xmin;
    const double width = st().LargeurDessin;

    resizeAndSettle(w.get(), QSize(1300, 800));
    resizeAndSettle(w.get(), QSize(1400, 850));
    // Not at every step of the resize...
    EXPECT_EQ(st().LargeurDessin, width);
    QTest::qWait(800);
    // ... but once it settled: the same curve, frame and list of traces, in
    // the new size, on a clean picture.
    EXPECT_GT(st().LargeurDessin, width + 3000);
    EXPECT_EQ(st().Xmin, xmin);
    EXPECT_EQ(st().NbRangs, 1);
    EXPECT_GT(reddish(), 50);

    // "Rr" in the plane still starts again from the provisional parameters.
    trigger("mnulico_0");
    QTest::qWait(800);
    trigger("mnuzo_2"); // "x 2"
    ASSERT_NE(st().Xmax, 10);
    child<QCheckBox>("Check2")->setChecked(true);
    resizeAndSettle(w.get(), QSize(1100, 760));
    QTest::qWait(800);
    EXPECT_EQ(st().Xmax, 10);
}
