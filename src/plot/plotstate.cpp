/*
 * Holds the colour tables and colour arithmetic of the plot state, and the reset that puts its
 * settable colours back to their defaults.
 */
#include "plot/plotstate.h"

namespace kal {

// Order matters: moiré families step through indices 1 to 15, then wrap to 2, so black is never
// drawn and navy only once.
const std::array<Colour, 16> Palette = {
    0,        // black
    8388608,  // navy
    32768,    // dark green
    8421376,  // teal
    128,      // maroon
    8388736,  // purple
    32896,    // olive
    12632256, // light grey
    8421504,  // grey
    16711680, // blue
    65280,    // green
    16776960, // cyan
    255,      // red
    16711935, // magenta
    65535,    // yellow
    16777215, // white
};

Colour complement(Colour c)
{
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    // Each channel stays within 0..255, so nothing carries into the next: red, 255, gives 0 +
    // 65280 + 16711680 = 16776960, cyan.
    return (255 - r) + 256 * (255 - g) + 65536 * (255 - b);
}

const std::array<NamedColour, 6> NamedColours = {{
    {"noir", colours::Black},
    {"rouge", colours::Red},
    {"vert", colours::Green},
    {"bleu", colours::Blue},
    {"jaune", colours::Yellow},
    {"blanc", colours::White},
}};

QString nomcouleur(Colour c)
{
    // Only an exact match gets a name; 254 already falls through to the mixed wording.
    for (const NamedColour& n : NamedColours)
        if (n.colour == c)
            return QStringLiteral("En %1:").arg(QLatin1String(n.name));
    return QStringLiteral("En panaché");
}

void PlotState::defaultColours()
{
    // The background must be set before CouleurRepere, its complement: FondBlanc 0 gives a black
    // background and a white frame.
    CouleurAxes = 16777215;
    CouleurFond = FondBlanc ? 16777215 : 0;
    CouleurRepere = complement(CouleurFond);
    CouleurTrace = 255;
    CouleurProjOx = 16711680;
    CouleurProjOy = 65280;
    CouleurProjOz = 65535;
    CouleurProjXOy = 16776960;
    CouleurProjXOz = 8421376;
    CouleurProjYOz = 4227327;
    CouleurTang = 16711935;
    CouleurRayon = 8454143;
}

} // namespace kal
