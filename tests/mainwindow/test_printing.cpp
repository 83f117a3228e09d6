// Printing and export from the main window: the printed page as drawn (a
// recording surface), the PDF written when no printer exists (converted to
// PNG with pdftoppm and looked at), the screen copy, and the export of the
// picture to PNG, SVG and PDF.

#include "windowfixture.h"

#include "dialogs/texto.h"
#include "mainwindow/exportimage.h"
#include "mainwindow/labels.h"
#include "mainwindow/printing.h"
#include "plot/papersurface.h"
#include "plot/recordingsurface.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <map>

namespace {

using kal::RecordedOp;

// Runs printing and export on a real window with their outside dependencies replaced by hooks: no
// printer is reported, the file dialogs answer with the paths in pdf and exportedPath, and the
// clock is fixed. A test traces curves, triggers a menu item, then looks at the file written, or
// calls page() to get the drawing operations without any file. Replies to text prompts are queued
// in prompts->answers before the trigger, and messages shown to the user are collected in
// prompts->messages.
class PrintingTest : public kaltest::WindowTest {
protected:
    void SetUp() override
    {
        // The window must exist first: both features are built on *w and handed over to it.
        open();
        auto i = std::make_unique<kal::Printing>(*w);
        i->printerAvailable = [] { return false; };
        // The hook captures this, not the path, so it reads pdf when the dialog would open. A test
        // can change or clear the path after SetUp, and an empty one stands for a cancelled
        // dialog.
        i->askPdfFile = [this](QWidget*, const QString&) { return pdf; };
        i->now = [] { return QDateTime(QDate(2026, 12, 18), QTime(14, 5, 9)); };
        // The raw pointer is taken before the move, since i no longer holds the object afterwards.
        // It does not own the feature.
        printing = i.get();
        w->addFeature(std::move(i));
        auto e = std::make_unique<kal::ExportImage>(*w);
        e->askFile = [this](QWidget*, const QString&) { return exportedPath; };
        exportImage = e.get();
        w->addFeature(std::move(e));
        pdf = dir.path() + QStringLiteral("/page.pdf");
    }
    // Traces the records in the colours of "Tracer la courbe en" (index).
    void trace(std::initializer_list<std::pair<int, int>> recordColours)
    {
        for (auto [recordIndex, colour] : recordColours) {
            // The colour is chosen before the trace, because a curve takes the colour current at
            // that moment; the legend strokes are later compared with it.
            w->curveColour(colour);
            w->traceRecord(recordIndex);
        }
        QApplication::processEvents();
    }
    // Keeps the text operations in drawing order, so a test can find the title, legend and footer
    // by counting back from the end.
    std::vector<RecordedOp> texts(const kal::RecordingSurface& r) const
    {
        std::vector<RecordedOp> t;
        for (const RecordedOp& op : r.ops())
            if (op.kind == RecordedOp::Text)
                t.push_back(op);
        return t;
    }
    // The page as imprimage draws it, in window twips.
    kal::RecordingSurface page()
    {
        // The recorder takes the window's size and surface width, so recorded coordinates can be
        // compared directly with values computed from st().
        kal::RecordingSurface r(w->windowSurface().windowSize(), w->windowSurface().surfaceWidth());
        kal::PaperSurface paper(r, r.windowSize());
        // Calls imprimage directly, past the print feature and its file dialog. Date and locale
        // are passed in, so the footer's text does not depend on the machine's clock or language.
        kal::imprimage(st(), *w, w->list(), paper, w->tracedList(),
                       QDateTime(QDate(2026, 12, 18), QTime(14, 5, 9)),
                       QLocale(QLocale::French, QLocale::France));
        return r;
    }

    kal::Printing* printing = nullptr;
    kal::ExportImage* exportImage = nullptr;
    QString pdf, exportedPath;
};

TEST_F(PrintingTest, PageHoldsTitleOneLegendLinePerTracedRecordAndTheFooter)
{
    // Record 1 twice: it is one entry of the traced-curves list.
    trace({{1, 1}, {2, 2}, {1, 1}, {5, 3}});
    // Four traces give three entries, as record 1 comes twice. The loop below relies on this count
    // for its three colours and three lines.
    ASSERT_EQ(w->tracedList().size(), 3);
    const kal::RecordingSurface r = page();
    const double Y0 = st().HauteurDessin + 500;
    const std::vector<RecordedOp> t = texts(r);
    // Guards the unsigned subtraction below: with four texts, size() - 5 would wrap round to a
    // huge index.
    ASSERT_GE(t.size(), 5u);
    // The last five texts: title, three legend lines, footer.
    const RecordedOp* block = &t[t.size() - 5];
    EXPECT_EQ(block[0].text, QStringLiteral("TRACE DES COURBES"));
    EXPECT_EQ(block[0].x1, 200);
    EXPECT_EQ(block[0].y1, Y0);
    EXPECT_EQ(block[0].font.toUpper(), QStringLiteral("ARIAL"));
    EXPECT_EQ(block[0].fontSize, 10);
    // The colours numbered 1, 2 and 3 in the trace call above, in the order in which the records
    // first entered the list.
    const kal::Colour colours[3] = {kal::colours::Red, kal::colours::Green, kal::colours::Blue};
    for (int i = 0; i < 3; ++i) {
        const QString entry = w->tracedList()[i];
        // Legend lines stand 200 twips apart, the first 400 below the title: Y0 + 400, Y0 + 600
        // and Y0 + 800.
        const double y = Y0 + 400 + 200 * i;
        // Characters 4 to 7 of the list entry are replaced by three spaces on paper: "ABCDefghIJ"
        // would print as "ABCD   IJ".
        EXPECT_EQ(block[1 + i].text, entry.left(4) + QStringLiteral("   ") + entry.mid(8));
        EXPECT_FALSE(block[1 + i].text.contains(entry.mid(4, 4) + QLatin1Char('>')));
        EXPECT_EQ(block[1 + i].x1, 1800);
        EXPECT_EQ(block[1 + i].y1, y);
        // The sample stroke, 4 wide, in the colour its curve was traced in.
        const auto stroke = std::find_if(r.ops().begin(), r.ops().end(), [y](const RecordedOp& op) {
            return op.kind == RecordedOp::Segment && op.x1 == 100 && op.x2 == 1500 && op.y1 == y
                   && op.y2 == y;
        });
        // Must stop the test when no stroke matches, since the end iterator is dereferenced just
        // below.
        ASSERT_NE(stroke, r.ops().end()) << i;
        EXPECT_EQ(stroke->width, 4);
        EXPECT_EQ(stroke->colour, colours[i]) << i;
    }
    EXPECT_EQ(block[4].x1, 3000);
    // With three legend lines the footer stands 1400 below the title; with none it stands 600
    // below, as the next test checks.
    EXPECT_EQ(block[4].y1, Y0 + 1400);
    EXPECT_EQ(block[4].text,
              QStringLiteral("c/o VELQUARD **** imprimé  le vendredi 18 déc. 2026 à 14:05:09"));
    EXPECT_EQ(r.ops().back().kind, RecordedOp::EndPage);
    // Paper stays white: nothing cleared, nothing white (the white axes are black).
    for (const RecordedOp& op : r.ops()) {
        EXPECT_NE(op.kind, RecordedOp::Clear);
        if (op.kind == RecordedOp::Segment || op.kind == RecordedOp::Point
            || op.kind == RecordedOp::TextColourSet) {
            // The mask leaves the low 24 bits, so a difference in the top byte cannot hide a
            // white.
            ASSERT_NE(op.colour & 0xffffff, kal::colours::White);
        }
    }
    // The window draws on its own surface again.
    EXPECT_EQ(st().Support, &w->windowSurface());
}

// Nothing is traced here, so the last two texts of the page are the title and the footer, with no
// legend between them.
TEST_F(PrintingTest, WithoutCurvesTheFooterStandsBelowTheTitle)
{
    const kal::RecordingSurface r = page();
    const double Y0 = st().HauteurDessin + 500;
    const std::vector<RecordedOp> t = texts(r);
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[t.size() - 2].y1, Y0);
    EXPECT_EQ(t.back().y1, Y0 + 600);
    EXPECT_TRUE(t.back().text.startsWith(QStringLiteral("c/o VELQUARD")));
}

TEST_F(PrintingTest, WithoutPrinterThePageGoesToAPdfFile)
{
    trace({{1, 1}, {2, 3}});
    trigger("mnuip");
    ASSERT_TRUE(QFileInfo::exists(pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF file starts with this signature, so an empty or foreign file is caught even where
    // pdftoppm is absent.
    EXPECT_TRUE(f.read(5) == "%PDF-");
    EXPECT_TRUE(prompts->messages.isEmpty()) << qPrintable(prompts->messages.join('\n'));
    EXPECT_EQ(st().Support, &w->windowSurface());

    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // The skip comes after the checks on the file itself, which therefore run on every machine;
    // what follows needs the page as pixels.
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed";
    const QString base = dir.path() + QStringLiteral("/page");
    // With -singlefile the output is named base + ".png", without a page number, which is the name
    // loaded next.
    ASSERT_EQ(QProcess::execute(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"),
                                           QStringLiteral("60"), QStringLiteral("-singlefile"),
                                           pdf, base}),
              0);
    const QImage im(base + QStringLiteral(".png"));
    ASSERT_FALSE(im.isNull());
    // Landscape ("Paysage" is checked at start), white paper, black axes,
    // red and blue curves.
    EXPECT_GT(im.width(), im.height());
    EXPECT_EQ(im.pixelColor(2, 2), QColor(Qt::white));
    int black = 0, red = 0, blue = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const QColor c = im.pixelColor(x, y);
            // Pure red and pure blue have a lightness of 127, so a full-strength curve pixel is
            // not counted as black too.
            black += c.lightness() < 80;
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            blue += c.blue() > 150 && c.red() < 100 && c.green() < 100;
        }
    EXPECT_GT(black, 100);
    EXPECT_GT(red, 20);
    EXPECT_GT(blue, 20);
    // Most of the page is white paper.
    EXPECT_LT(black + red + blue, im.width() * im.height() / 4);
}

TEST_F(PrintingTest, PortraitAppliesToThePage)
{
    // The orientation is chosen before printing; the page is landscape otherwise, as the preceding
    // test shows.
    trigger("mnuipo_0");
    trigger("mnuip");
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed";
    // 20 dots per inch are enough, as only the proportions of the page are compared.
    const QString base = dir.path() + QStringLiteral("/portrait");
    ASSERT_EQ(QProcess::execute(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"),
                                           QStringLiteral("20"), QStringLiteral("-singlefile"),
                                           pdf, base}),
              0);
    const QImage im(base + QStringLiteral(".png"));
    EXPECT_LT(im.width(), im.height());
}

TEST_F(PrintingTest, ACancelledOrFailedPdfLeavesNothingAndGivesTheWindowBack)
{
    // Cancelling is the user's choice, so it must pass without a message, unlike the failed write
    // below.
    pdf.clear(); // the file dialog is cancelled
    trigger("mnuip");
    EXPECT_TRUE(prompts->messages.isEmpty());
    EXPECT_EQ(st().Support, &w->windowSurface());

    // The folder "absent" does not exist, so the file cannot be created. Exactly one message is
    // expected, and it has to name the file.
    pdf = dir.path() + QStringLiteral("/absent/page.pdf");
    trigger("mnuip");
    EXPECT_FALSE(QFileInfo::exists(pdf));
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains(QStringLiteral("page.pdf")))
        << qPrintable(prompts->messages[0]);
    EXPECT_EQ(st().Support, &w->windowSurface());
}

TEST_F(PrintingTest, ScreenCopyInvertsADarkBackgroundFirst)
{
    // A precondition: the test means something only if the window starts with a dark background.
    ASSERT_LT(st().CouleurFond, 100);
    trigger("mnuipcop");
    EXPECT_EQ(st().CouleurFond, kal::colours::White);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    // A light background is printed as it is.
    QFile::remove(pdf);
    trigger("mnuipcop");
    EXPECT_EQ(st().CouleurFond, kal::colours::White);
    EXPECT_TRUE(QFileInfo::exists(pdf));
}

TEST_F(PrintingTest, ExportAtTheDrawingsSizeIsThePictureShown)
{
    trace({{1, 1}, {4, 2}});
    exportedPath = dir.path() + QStringLiteral("/vue.png");
    const QSize size = w->drawingArea()->size();
    // Queued before the trigger, as the export asks for its size while the menu item runs. An area
    // of 800 by 600 pixels is answered as "800x600".
    prompts->answers.push_back(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    trigger("mnumemfig_2");
    ASSERT_TRUE(prompts->messages.isEmpty()) << qPrintable(prompts->messages.join('\n'));
    const QImage exported_(exportedPath);
    ASSERT_EQ(exported_.size(), size);
    // The window's image is cropped to the drawing area, and both pictures are brought to one
    // pixel format so that equal colours compare equal.
    const QImage screen = image().copy(QRect(QPoint(0, 0), size)).convertToFormat(QImage::Format_RGB32);
    const QImage file = exported_.convertToFormat(QImage::Format_RGB32);
    int different = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            different += screen.pixel(x, y) != file.pixel(x, y);
    // Allows fewer than one differing pixel in a thousand: at 800 by 600, fewer than 480 of
    // 480000.
    EXPECT_LT(different, size.width() * size.height() / 1000) << different;
}

TEST_F(PrintingTest, ExportAtATypedSizeInEveryFormatKeepsTheWindowsFrame)
{
    trace({{1, 1}});
    // Remembered because the export draws at another size, and the window's own frame must come
    // out of it unchanged.
    const float height = st().HauteurDessin;
    for (const char* name : {"a.png", "a.svg", "a.pdf"}) {
        exportedPath = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
        // One answer for each export; the spaces around the x are accepted.
        prompts->answers.push_back(QStringLiteral("640 x 480"));
        trigger("mnumemfig_2");
        EXPECT_TRUE(QFileInfo(exportedPath).size() > 0) << name;
    }
    EXPECT_EQ(QImage(dir.path() + QStringLiteral("/a.png")).size(), QSize(640, 480));
    EXPECT_TRUE(prompts->messages.isEmpty()) << qPrintable(prompts->messages.join('\n'));
    EXPECT_EQ(st().HauteurDessin, height);
    EXPECT_EQ(st().Support, &w->windowSurface());
}

TEST_F(PrintingTest, ExportRefusesWhatItCannotWrite)
{
    // An unreadable size is asked again; cancelling then writes nothing.
    exportedPath = dir.path() + QStringLiteral("/b.png");
    prompts->answers.push_back(QStringLiteral("grand"));
    // An empty optional stands for cancelling the prompt. It answers the second question, after
    // "grand" has been refused with the one message counted below.
    prompts->answers.push_back(std::nullopt);
    trigger("mnumemfig_2");
    EXPECT_EQ(prompts->messages.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(exportedPath));
    // An unknown format and a missing folder are told.
    for (const QString& filePath :
         {dir.path() + QStringLiteral("/b.bmp"), dir.path() + QStringLiteral("/absent/b.png")}) {
        // Emptied in each round, so that the count below concerns this path alone.
        prompts->messages.clear();
        exportedPath = filePath;
        prompts->answers.push_back(QStringLiteral("100x100"));
        trigger("mnumemfig_2");
        EXPECT_EQ(prompts->messages.size(), 1) << qPrintable(filePath);
        EXPECT_FALSE(QFileInfo::exists(filePath));
        // An export refused before it asks for a size would leave its answer queued, and the next
        // round would start with it.
        prompts->answers.clear();
    }
}

TEST_F(PrintingTest, LabelsArePrintedAtTheirPlaceScaledAsThePicture)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    trace({{1, 1}});
    // Two labels made as a user makes them: Shift + right release, the text
    // typed in the dialog, "OK,Retour"; a third one left waiting.
    struct MotionPictureCase {
        // Position in window twips, the unit placeLabel takes and the scale below is computed
        // from.
        double x, y;
        const char* text;
    };
    // Each text is a single word without spaces, because pdftotext reports its boxes word by word.
    // The two places differ in both x and y, so a scale can be measured on each axis.
    const MotionPictureCase testCase[] = {{1500, 1200, "ETIQUETTEHAUT"}, {9000, 6000, "ETIQUETTEBAS"}};
    for (const MotionPictureCase& c : testCase) {
        w->placeLabel(c.x, c.y);
        kal::texto* d = w->labels()->dialog();
        ASSERT_NE(d, nullptr);
        d->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromLatin1(c.text));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    }
    // Its dialog is never confirmed, so this label must not reach the page.
    w->placeLabel(5000, 5000);
    trigger("mnuip");
    ASSERT_TRUE(prompts->messages.isEmpty()) << qPrintable(prompts->messages.join('\n'));

    // The words of the page with their boxes, in points from the top left.
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::map<QString, QPointF> words;
    const QRegularExpression re(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // emplace keeps the first box when a word occurs more than once on the page.
        words.emplace(m.captured(3), QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    ASSERT_TRUE(words.count(QStringLiteral("ETIQUETTEHAUT"))) << qPrintable(html);
    ASSERT_TRUE(words.count(QStringLiteral("ETIQUETTEBAS")));
    ASSERT_TRUE(words.count(QStringLiteral("TRACE")));
    EXPECT_FALSE(html.contains(QStringLiteral("afficher"))); // the label left waiting
    const QPointF top = words[QStringLiteral("ETIQUETTEHAUT")];
    const QPointF bottom = words[QStringLiteral("ETIQUETTEBAS")];
    const QPointF title = words[QStringLiteral("TRACE")];
    // One scale on both axes, points per window twip, as the drawing is.
    const double kx = (bottom.x() - top.x()) / (9000 - 1500);
    const double ky = (bottom.y() - top.y()) / (6000 - 1200);
    ASSERT_GT(kx, 0);
    EXPECT_NEAR(ky, kx, kx * 0.02);
    // A twip is a twentieth of a point, so 1/20 is life size; the small term absorbs rounding.
    EXPECT_LE(kx, 1 / 20.0 + 1e-6); // never larger than life
    // The same origin as the title, which stands at (200, HauteurDessin + 500).
    const double Y0 = st().HauteurDessin + 500;
    // Taking the scaled twips from a word's position gives the page position of twip (0, 0). Label
    // and title must agree on it within 2 points, which leaves room for the gap between a text's
    // anchor and its box.
    EXPECT_NEAR(top.x() - 1500 * kx, title.x() - 200 * kx, 2.0);
    EXPECT_NEAR(top.y() - 1200 * kx, title.y() - Y0 * kx, 2.0);
}

TEST(ExportSize, ReadsWidthByHeight)
{
    // Surrounding spaces and a capital X are accepted, while a missing height or an exponent is
    // refused. 16x16 passes and 8x600 does not, so the smallest side allowed lies between 9 and
    // 16.
    const std::vector<std::pair<const char*, std::optional<QSize>>> testCase = {
        {"800x600", QSize(800, 600)}, {" 800 X 600 ", QSize(800, 600)}, {"16x16", QSize(16, 16)},
        {"800", std::nullopt},        {"800x", std::nullopt},           {"8x600", std::nullopt},
        {"20001x10", std::nullopt},   {"-5x10", std::nullopt},          {"1e3x10", std::nullopt},
    };
    for (const auto& [text, expectedValue] : testCase)
        EXPECT_EQ(kal::parseSize(QString::fromLatin1(text)), expectedValue) << text;
}

} // namespace
