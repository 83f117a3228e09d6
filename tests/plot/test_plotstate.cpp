/*
 * Checks the colour helpers, the palette and the storage and default colours of PlotState by
 * comparing them with literal values, each test standing alone.
 */
#include "plot/plotstate.h"

#include <gtest/gtest.h>

using namespace kal;

TEST(PlotState, Complement)
{
    // Each pair adds up to 16777215, so 255 gives 16776960, and complementing twice returns the
    // start.
    const struct {
        Colour c, expected;
    } cases[] = {{0, 16777215}, {16777215, 0}, {255, 16776960}, {8454143, 8323072},
                 {4227327, 12549888}};
    for (const auto& c : cases) {
        EXPECT_EQ(complement(c.c), c.expected) << c.c;
        EXPECT_EQ(complement(c.expected), c.c) << c.c;
    }
}

TEST(PlotState, NomCouleur)
{
    // Only exact values get a name of their own: 254, one short of pure red, already falls to "En
    // panaché".
    const struct {
        Colour c;
        const char* name;
    } cases[] = {{0, "En noir:"},           {255, "En rouge:"},   {65280, "En vert:"},
                 {16711680, "En bleu:"},    {65535, "En jaune:"}, {16777215, "En blanc:"},
                 {8454143, "En panaché"}, {254, "En panaché"}};
    for (const auto& c : cases)
        EXPECT_EQ(nomcouleur(c.c), QString::fromUtf8(c.name)) << c.c;
}

TEST(PlotState, PaletteIsPackedRgb)
{
    // Blue sits in the high byte and red in the low one.
    EXPECT_EQ(Palette[1], 128 * 65536);  // navy
    EXPECT_EQ(Palette[4], 128);          // maroon
    EXPECT_EQ(Palette[7], 12632256);     // light grey
    EXPECT_EQ(Palette[11], 16776960);    // cyan
    EXPECT_EQ(Palette[15], 16777215);
}

TEST(PlotState, SinglePrecisionFields)
{
    PlotState s;
    s.Zmin = 0.1;
    s.Zviseur = 0.1;
    s.PasRota = 0.1;
    // Widening to double exposes the rounding to float, which a comparison in float would hide.
    for (double v : {double(s.Zmin), double(s.Zviseur), double(s.PasRota)})
        EXPECT_EQ(v, 0.10000000149011612);
    static_assert(sizeof(s.RepereOrthonorme) == 2 && sizeof(s.Pause) == 2);
}

TEST(PlotState, DefaultColoursFollowTheBackground)
{
    PlotState s;
    // A value other than the default, so that the 255 below proves the call overwrites it.
    s.CouleurTrace = 12;
    s.FondBlanc = 1;
    s.defaultColours();
    EXPECT_EQ(s.CouleurFond, 16777215);
    EXPECT_EQ(s.CouleurRepere, 0);
    EXPECT_EQ(s.CouleurTrace, 255);
    s.FondBlanc = 0;
    s.defaultColours();
    EXPECT_EQ(s.CouleurFond, 0);
    EXPECT_EQ(s.CouleurRepere, 16777215);
}
