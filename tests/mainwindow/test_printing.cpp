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

class PrintingTest : public kaltest::WindowTest {
protected:
    void SetUp() override
    {
        open();
        auto i = std::make_unique<kal::Impression>(*w);
        i->imprimanteDisponible = [] { return false; };
        i->demandeFichierPdf = [this](QWidget*, const QString&) { return pdf; };
        i->maintenant = [] { return QDateTime(QDate(2026, 12, 18), QTime(14, 5, 9)); };
        impression = i.get();
        w->addFeature(std::move(i));
        auto e = std::make_unique<kal::ExportImage>(*w);
        e->demandeFichier = [this](QWidget*, const QString&) { return exportee; };
        exportImage = e.get();
        w->addFeature(std::move(e));
        pdf = dir.path() + QStringLiteral("/page.pdf");
    }
    // Traces the records in the colours of "Tracer la courbe en" (index).
    void trace(std::initializer_list<std::pair<int, int>> fichesCouleurs)
    {
        for (auto [fiche, couleur] : fichesCouleurs) {
            w->couleurCourbe(couleur);
            w->traceFiche(fiche);
        }
        QApplication::processEvents();
    }
    std::vector<RecordedOp> textes(const kal::RecordingSurface& r) const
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
        kal::RecordingSurface r(w->surfaceFenetre().windowSize(), w->surfaceFenetre().surfaceWidth());
        kal::PaperSurface papier(r, r.windowSize());
        kal::imprimage(st(), *w, w->liste(), papier, w->listeTracees(),
                       QDateTime(QDate(2026, 12, 18), QTime(14, 5, 9)),
                       QLocale(QLocale::French, QLocale::France));
        return r;
    }

    kal::Impression* impression = nullptr;
    kal::ExportImage* exportImage = nullptr;
    QString pdf, exportee;
};

TEST_F(PrintingTest, PageHoldsTitleOneLegendLinePerTracedRecordAndTheFooter)
{
    // Record 1 twice: it is one entry of the traced-curves list.
    trace({{1, 1}, {2, 2}, {1, 1}, {5, 3}});
    ASSERT_EQ(w->listeTracees().size(), 3);
    const kal::RecordingSurface r = page();
    const double Y0 = st().HauteurDessin + 500;
    const std::vector<RecordedOp> t = textes(r);
    ASSERT_GE(t.size(), 5u);
    // The last five texts: title, three legend lines, footer.
    const RecordedOp* bloc = &t[t.size() - 5];
    EXPECT_EQ(bloc[0].text, QStringLiteral("TRACE DES COURBES"));
    EXPECT_EQ(bloc[0].x1, 200);
    EXPECT_EQ(bloc[0].y1, Y0);
    EXPECT_EQ(bloc[0].font.toUpper(), QStringLiteral("ARIAL"));
    EXPECT_EQ(bloc[0].fontSize, 10);
    const kal::Colour couleurs[3] = {kal::couleurs::Red, kal::couleurs::Green, kal::couleurs::Blue};
    for (int i = 0; i < 3; ++i) {
        const QString entree = w->listeTracees()[i];
        const double y = Y0 + 400 + 200 * i;
        EXPECT_EQ(bloc[1 + i].text, entree.left(4) + QStringLiteral("   ") + entree.mid(8));
        EXPECT_FALSE(bloc[1 + i].text.contains(entree.mid(4, 4) + QLatin1Char('>')));
        EXPECT_EQ(bloc[1 + i].x1, 1800);
        EXPECT_EQ(bloc[1 + i].y1, y);
        // The sample stroke, 4 wide, in the colour its curve was traced in.
        const auto trait = std::find_if(r.ops().begin(), r.ops().end(), [y](const RecordedOp& op) {
            return op.kind == RecordedOp::Segment && op.x1 == 100 && op.x2 == 1500 && op.y1 == y
                   && op.y2 == y;
        });
        ASSERT_NE(trait, r.ops().end()) << i;
        EXPECT_EQ(trait->width, 4);
        EXPECT_EQ(trait->colour, couleurs[i]) << i;
    }
    EXPECT_EQ(bloc[4].x1, 3000);
    EXPECT_EQ(bloc[4].y1, Y0 + 1400);
    EXPECT_EQ(bloc[4].text,
              QStringLiteral("c/o VELQUARD **** imprimé  le vendredi 18 déc. 2026 à 14:05:09"));
    EXPECT_EQ(r.ops().back().kind, RecordedOp::EndPage);
    // Paper stays white: nothing cleared, nothing white (the white axes are black).
    for (const RecordedOp& op : r.ops()) {
        EXPECT_NE(op.kind, RecordedOp::Clear);
        if (op.kind == RecordedOp::Segment || op.kind == RecordedOp::Point
            || op.kind == RecordedOp::TextColourSet) {
            ASSERT_NE(op.colour & 0xffffff, kal::couleurs::White);
        }
    }
    // The window draws on its own surface again.
    EXPECT_EQ(st().Support, &w->surfaceFenetre());
}

TEST_F(PrintingTest, WithoutCurvesTheFooterStandsBelowTheTitle)
{
    const kal::RecordingSurface r = page();
    const double Y0 = st().HauteurDessin + 500;
    const std::vector<RecordedOp> t = textes(r);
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
    EXPECT_TRUE(f.read(5) == "%PDF-");
    EXPECT_TRUE(dialogues->messages.isEmpty()) << qPrintable(dialogues->messages.join('\n'));
    EXPECT_EQ(st().Support, &w->surfaceFenetre());

    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed";
    const QString base = dir.path() + QStringLiteral("/page");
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
    int noir = 0, rouge = 0, bleu = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const QColor c = im.pixelColor(x, y);
            noir += c.lightness() < 80;
            rouge += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            bleu += c.blue() > 150 && c.red() < 100 && c.green() < 100;
        }
    EXPECT_GT(noir, 100);
    EXPECT_GT(rouge, 20);
    EXPECT_GT(bleu, 20);
    // Most of the page is white paper.
    EXPECT_LT(noir + rouge + bleu, im.width() * im.height() / 4);
}

TEST_F(PrintingTest, PortraitAppliesToThePage)
{
    trigger("mnuipo_0");
    trigger("mnuip");
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed";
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
    pdf.clear(); // the file dialog is cancelled
    trigger("mnuip");
    EXPECT_TRUE(dialogues->messages.isEmpty());
    EXPECT_EQ(st().Support, &w->surfaceFenetre());

    pdf = dir.path() + QStringLiteral("/absent/page.pdf");
    trigger("mnuip");
    EXPECT_FALSE(QFileInfo::exists(pdf));
    ASSERT_EQ(dialogues->messages.size(), 1);
    EXPECT_TRUE(dialogues->messages[0].contains(QStringLiteral("page.pdf")))
        << qPrintable(dialogues->messages[0]);
    EXPECT_EQ(st().Support, &w->surfaceFenetre());
}

TEST_F(PrintingTest, ScreenCopyInvertsADarkBackgroundFirst)
{
    ASSERT_LT(st().CouleurFond, 100);
    trigger("mnuipcop");
    EXPECT_EQ(st().CouleurFond, kal::couleurs::White);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    // A light background is printed as it is.
    QFile::remove(pdf);
    trigger("mnuipcop");
    EXPECT_EQ(st().CouleurFond, kal::couleurs::White);
    EXPECT_TRUE(QFileInfo::exists(pdf));
}

TEST_F(PrintingTest, ExportAtTheDrawingsSizeIsThePictureShown)
{
    trace({{1, 1}, {4, 2}});
    exportee = dir.path() + QStringLiteral("/vue.png");
    const QSize taille = w->dessin()->size();
    dialogues->answers.push_back(QStringLiteral("%1x%2").arg(taille.width()).arg(taille.height()));
    trigger("mnumemfig_2");
    ASSERT_TRUE(dialogues->messages.isEmpty()) << qPrintable(dialogues->messages.join('\n'));
    const QImage exportee_(exportee);
    ASSERT_EQ(exportee_.size(), taille);
    const QImage ecran = image().copy(QRect(QPoint(0, 0), taille)).convertToFormat(QImage::Format_RGB32);
    const QImage fichier = exportee_.convertToFormat(QImage::Format_RGB32);
    int differents = 0;
    for (int y = 0; y < taille.height(); ++y)
        for (int x = 0; x < taille.width(); ++x)
            differents += ecran.pixel(x, y) != fichier.pixel(x, y);
    EXPECT_LT(differents, taille.width() * taille.height() / 1000) << differents;
}

TEST_F(PrintingTest, ExportAtATypedSizeInEveryFormatKeepsTheWindowsFrame)
{
    trace({{1, 1}});
    const float hauteur = st().HauteurDessin;
    for (const char* nom : {"a.png", "a.svg", "a.pdf"}) {
        exportee = dir.path() + QLatin1Char('/') + QString::fromLatin1(nom);
        dialogues->answers.push_back(QStringLiteral("640 x 480"));
        trigger("mnumemfig_2");
        EXPECT_TRUE(QFileInfo(exportee).size() > 0) << nom;
    }
    EXPECT_EQ(QImage(dir.path() + QStringLiteral("/a.png")).size(), QSize(640, 480));
    EXPECT_TRUE(dialogues->messages.isEmpty()) << qPrintable(dialogues->messages.join('\n'));
    EXPECT_EQ(st().HauteurDessin, hauteur);
    EXPECT_EQ(st().Support, &w->surfaceFenetre());
}

TEST_F(PrintingTest, ExportRefusesWhatItCannotWrite)
{
    // An unreadable size is asked again; cancelling then writes nothing.
    exportee = dir.path() + QStringLiteral("/b.png");
    dialogues->answers.push_back(QStringLiteral("grand"));
    dialogues->answers.push_back(std::nullopt);
    trigger("mnumemfig_2");
    EXPECT_EQ(dialogues->messages.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(exportee));
    // An unknown format and a missing folder are told.
    for (const QString& chemin :
         {dir.path() + QStringLiteral("/b.bmp"), dir.path() + QStringLiteral("/absent/b.png")}) {
        dialogues->messages.clear();
        exportee = chemin;
        dialogues->answers.push_back(QStringLiteral("100x100"));
        trigger("mnumemfig_2");
        EXPECT_EQ(dialogues->messages.size(), 1) << qPrintable(chemin);
        EXPECT_FALSE(QFileInfo::exists(chemin));
        dialogues->answers.clear();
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
    struct Cas {
        double x, y;
        const char* texte;
    };
    const Cas cas[] = {{1500, 1200, "ETIQUETTEHAUT"}, {9000, 6000, "ETIQUETTEBAS"}};
    for (const Cas& c : cas) {
        w->creeLabel(c.x, c.y);
        kal::texto* d = w->labels()->dialogue();
        ASSERT_NE(d, nullptr);
        d->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromLatin1(c.texte));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    }
    w->creeLabel(5000, 5000);
    trigger("mnuip");
    ASSERT_TRUE(dialogues->messages.isEmpty()) << qPrintable(dialogues->messages.join('\n'));

    // The words of the page with their boxes, in points from the top left.
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::map<QString, QPointF> mots;
    const QRegularExpression re(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        mots.emplace(m.captured(3), QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    ASSERT_TRUE(mots.count(QStringLiteral("ETIQUETTEHAUT"))) << qPrintable(html);
    ASSERT_TRUE(mots.count(QStringLiteral("ETIQUETTEBAS")));
    ASSERT_TRUE(mots.count(QStringLiteral("TRACE")));
    EXPECT_FALSE(html.contains(QStringLiteral("afficher"))); // the label left waiting
    const QPointF haut = mots[QStringLiteral("ETIQUETTEHAUT")];
    const QPointF bas = mots[QStringLiteral("ETIQUETTEBAS")];
    const QPointF titre = mots[QStringLiteral("TRACE")];
    // One scale on both axes, points per window twip, as the drawing is.
    const double kx = (bas.x() - haut.x()) / (9000 - 1500);
    const double ky = (bas.y() - haut.y()) / (6000 - 1200);
    ASSERT_GT(kx, 0);
    EXPECT_NEAR(ky, kx, kx * 0.02);
    EXPECT_LE(kx, 1 / 20.0 + 1e-6); // never larger than life
    // The same origin as the title, which stands at (200, HauteurDessin + 500).
    const double Y0 = st().HauteurDessin + 500;
    EXPECT_NEAR(haut.x() - 1500 * kx, titre.x() - 200 * kx, 2.0);
    EXPECT_NEAR(haut.y() - 1200 * kx, titre.y() - Y0 * kx, 2.0);
}

TEST(ExportSize, ReadsWidthByHeight)
{
    const std::vector<std::pair<const char*, std::optional<QSize>>> cas = {
        {"800x600", QSize(800, 600)}, {" 800 X 600 ", QSize(800, 600)}, {"16x16", QSize(16, 16)},
        {"800", std::nullopt},        {"800x", std::nullopt},           {"8x600", std::nullopt},
        {"20001x10", std::nullopt},   {"-5x10", std::nullopt},          {"1e3x10", std::nullopt},
    };
    for (const auto& [texte, attendu] : cas)
        EXPECT_EQ(kal::lisTaille(QString::fromLatin1(texte)), attendu) << texte;
}

} // namespace
