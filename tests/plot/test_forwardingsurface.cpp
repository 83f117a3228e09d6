// Every operation handed to a forwarding surface reaches the inner one, as
// it is; the surfaces between the engine and a device pass the text styles
// on.

#include "plot/batchingsurface.h"
#include "plot/drawinglist.h"
#include "plot/forwardingsurface.h"
#include "plot/layeredsurface.h"
#include "plot/papersurface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kal;

namespace {

// Writes each operation it gets, with its arguments, as one line of text.
struct Probe : Surface {
    // Drawing calls land here in order of arrival; the queries windowSize, surfaceWidth and
    // smoothsOutlines leave no entry.
    std::vector<std::string> calls;
    void log(const std::string& s) { calls.push_back(s); }
    // std::to_string writes a double with six decimals, so n(1) + n(2) gives "1.0000002.000000":
    // the fixed number of decimals keeps neighbouring values apart without a separator.
    static std::string n(double v) { return std::to_string(v); }
    // Reads k entries from both arrays and puts a blank before each pair, so k = 0 adds nothing.
    // With the test's arrays, polyline(xs, ys, 3, 8) is logged as "polyline 1.000000,5.000000
    // 2.000000,6.000000 3.000000,7.000000 8".
    static std::string pts(const double* xs, const double* ys, int k)
    {
        std::string s;
        for (int i = 0; i < k; ++i)
            s += " " + n(xs[i]) + "," + n(ys[i]);
        return s;
    }

    // Width, height and surfaceWidth below are three different numbers, so an answer taken from
    // the wrong one shows.
    TwipSize windowSize() const override { return {1234, 567}; }
    double surfaceWidth() const override { return 890; }
    void segment(double a, double b, double c, double d, Colour k) override
    {
        log("segment " + n(a) + n(b) + n(c) + n(d) + " " + std::to_string(k));
    }
    void polyline(const double* xs, const double* ys, int k, Colour c) override
    {
        log("polyline" + pts(xs, ys, k) + " " + std::to_string(c));
    }
    void lines(const double* xs, const double* ys, int k, Colour c) override
    {
        log("lines" + pts(xs, ys, k) + " " + std::to_string(c));
    }
    void rectangle(double a, double b, double c, double d, Colour k) override
    {
        log("rectangle " + n(a) + n(b) + n(c) + n(d) + " " + std::to_string(k));
    }
    void point(double x, double y, Colour c) override
    {
        log("point " + n(x) + n(y) + " " + std::to_string(c));
    }
    void circle(double x, double y, double r, Colour c) override
    {
        log("circle " + n(x) + n(y) + n(r) + " " + std::to_string(c));
    }
    void setLineStyle(LineStyle s) override { log("style " + std::to_string(int(s))); }
    void setLineWidth(int w) override { log("width " + std::to_string(w)); }
    void setTextColour(Colour c) override { log("textcolour " + std::to_string(c)); }
    void setCurrentPosition(double x, double y) override { log("position " + n(x) + n(y)); }
    void writeText(const QString& t) override { log("text " + t.toStdString()); }
    void setFont(const QString& f, double s) override { log("font " + f.toStdString() + n(s)); }
    // std::to_string turns a bool into 0 or 1: true, false, true is logged as "fontstyle 101", the
    // form the text style test expects.
    void setFontStyle(bool b, bool i, bool u) override
    {
        log("fontstyle " + std::to_string(b) + std::to_string(i) + std::to_string(u));
    }
    void clear() override { log("clear"); }
    void setBackgroundColour(Colour c) override { log("background " + std::to_string(c)); }
    void setDrawMode(DrawMode m) override { log("mode " + std::to_string(int(m))); }
    void endPage() override { log("endpage"); }
    void flush() override { log("flush"); }
    void beginAxes() override { log("beginaxes"); }
    void endAxes() override { log("endaxes"); }
    void polygon(const double* xs, const double* ys, int k, Colour c) override
    {
        log("polygon" + pts(xs, ys, k) + " " + std::to_string(c));
    }
    void polygonInSurface(const double* xs, const double* ys, int k, Colour c,
                          std::uint32_t outline) override
    {
        log("polygonInSurface" + pts(xs, ys, k) + " " + std::to_string(c) + " "
            + std::to_string(outline));
    }
    // Answers from the member below, so that a test can change the answer while a surface is
    // already wrapped around the probe.
    bool smoothsOutlines() const override { return smooths; }
    bool smooths = true;
    // Logs the size and the range only. Replaying the list here would add one entry per recorded
    // operation and break the rule of one entry per call that the forwarding test asserts.
    void drawList(const DrawingList& l, std::size_t a, std::size_t b) override
    {
        log("list " + std::to_string(l.size()) + " " + std::to_string(a) + "-" + std::to_string(b));
    }
};

} // namespace

// Runs each operation once on a bare probe and once through a ForwardingSurface. The bare probe's
// log is the expected value, so no log text has to be written out here.
TEST(ForwardingSurface, HandsEveryOperationOnAsItIs)
{
    // Static storage lets the lambdas below use the arrays without capturing them; only the list,
    // a local, needs a capture.
    static const double xs[] = {1, 2, 3, 4}, ys[] = {5, 6, 7, 8};
    DrawingList list;
    list.segment(0, 0, 1, 1, 3);
    list.point(4, 4, 5);
    // Within one operation the numeric arguments differ, so two swapped on the way change the log
    // line. A new Surface operation is covered only once it has an override in Probe and an entry
    // here.
    const std::vector<std::function<void(Surface&)>> ops = {
        [](Surface& s) { s.segment(1, 2, 3, 4, 7); },
        [](Surface& s) { s.polyline(xs, ys, 3, 8); },
        [](Surface& s) { s.lines(xs, ys, 4, 9); },
        [](Surface& s) { s.rectangle(4, 3, 2, 1, 10); },
        [](Surface& s) { s.point(5, 6, 11); },
        [](Surface& s) { s.circle(7, 8, 9, 12); },
        [](Surface& s) { s.setLineStyle(LineStyle::DashDotDot); },
        [](Surface& s) { s.setLineWidth(3); },
        [](Surface& s) { s.setTextColour(13); },
        [](Surface& s) { s.setCurrentPosition(14, 15); },
        [](Surface& s) { s.writeText(QStringLiteral("abc")); },
        [](Surface& s) { s.setFont(QStringLiteral("ARIAL"), 12); },
        [](Surface& s) { s.setFontStyle(true, false, true); },
        [](Surface& s) { s.clear(); },
        [](Surface& s) { s.setBackgroundColour(16); },
        [](Surface& s) { s.setDrawMode(DrawMode::Invert); },
        [](Surface& s) { s.endPage(); },
        [](Surface& s) { s.flush(); },
        [](Surface& s) { s.beginAxes(); },
        [](Surface& s) { s.endAxes(); },
        [](Surface& s) { s.polygon(xs, ys, 4, 17); },
        [](Surface& s) { s.polygonInSurface(xs, ys, 4, 18, 0b0101); },
        [&list](Surface& s) { s.drawList(list, 0, 2); },
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // New probes for each operation keep the two logs down to that one call.
        Probe direct, inner;
        ForwardingSurface forwarding(inner);
        ops[i](direct);
        ops[i](forwarding);
        // Two empty logs would also compare equal, so the direct log must hold exactly one entry
        // before the comparison means anything.
        ASSERT_EQ(direct.calls.size(), 1u) << "operation " << i;
        EXPECT_EQ(inner.calls, direct.calls) << "operation " << i;
    }
    Probe inner;
    // Const, because the queries must be answerable through a const surface.
    const ForwardingSurface forwarding(inner);
    EXPECT_EQ(forwarding.windowSize().width, 1234);
    EXPECT_EQ(forwarding.windowSize().height, 567);
    EXPECT_EQ(forwarding.surfaceWidth(), 890);
    EXPECT_TRUE(forwarding.smoothsOutlines());
    // Changed after the forwarding surface was built: the answer has to come from the inner
    // surface at the time of the call, not from a value kept at construction.
    inner.smooths = false;
    EXPECT_FALSE(forwarding.smoothsOutlines());
}

// The labels' styles pass every surface between the engine and a device, in
// order with the text; the axes layer draws them again with the axes.
TEST(ForwardingSurface, TextStylesReachTheDevice)
{
    // Gives draw a new probe and returns its style and text entries in order. The surface under
    // test is a local of draw, so it is already destroyed when the log is read.
    const auto written = [](const std::function<void(Surface&)>& draw) {
        Probe device;
        draw(device);
        std::vector<std::string> text;
        // rfind with position 0 tests for a prefix. The blank in "text " keeps "textcolour"
        // entries out.
        for (const std::string& c : device.calls)
            if (c.rfind("fontstyle", 0) == 0 || c.rfind("text ", 0) == 0)
                text.push_back(c);
        return text;
    };
    const std::vector<std::string> expected = {"fontstyle 101", "text a"};
    const auto label = [](Surface& s) {
        s.setFontStyle(true, false, true);
        s.writeText(QStringLiteral("a"));
    };
    // Neither flush nor finish is called in these four cases: the style and the text have to
    // arrive without them.
    EXPECT_EQ(written([&](Surface& d) { BatchingSurface s(d); label(s); }), expected);
    EXPECT_EQ(written([&](Surface& d) { ContrastSurface s(d, 0); label(s); }), expected);
    EXPECT_EQ(written([&](Surface& d) { PaperSurface s(d, {100, 100}, 2); label(s); }), expected);
    EXPECT_EQ(written([&](Surface& d) { AxesOnTopSurface s(d); label(s); }), expected);
    // Kept with the axes and drawn over the curves at the end, in the state
    // the axes were drawn in.
    EXPECT_EQ(written([&](Surface& d) {
                  // The first "fontstyle 010" is the call made before beginAxes, passed on at
                  // once. The text is held back until finish, which sends the style again ahead of
                  // it, hence the second "fontstyle 010" and then "text x". The font calls are
                  // filtered out by written.
                  AxesOnTopSurface s(d);
                  s.setFont(QStringLiteral("ARIAL"), 10);
                  s.setFontStyle(false, true, false);
                  s.beginAxes();
                  s.writeText(QStringLiteral("x"));
                  s.endAxes();
                  s.finish();
              }),
              (std::vector<std::string>{"fontstyle 010", "fontstyle 010", "text x"}));
}
