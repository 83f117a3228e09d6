#pragma once
// What the projection in space works out once per viewpoint and window size
// rather than once per point: the view frame relative to the eye, the
// picture's size and scale. Kept with the plot state, together
// with the values it was computed from; every use compares those with the
// state first, so the fields may change anywhere without anyone telling.

namespace kal {

struct ProjectionConstants {
    double vx = 0, vy = 0, vz = 0; // the eye V
    double mx = 0, my = 0, mz = 0; // D - V
    double ax = 0, ay = 0, az = 0; // E - D
    double bx = 0, by = 0, bz = 0; // F - D
    double km = 0;                 // (1 - |m|^2) / 2
    double ka = 0, kb = 0;         // (0.04 - |a|^2) / 2, (0.04 - |b|^2) / 2
    double width = 0, height = 0; // the picture: window size - (1400, 800)
    double scaleFactor = 0;              // min(width, height)
};

struct ViewCache {
    static constexpr int KeySize = 14;
    double key[KeySize] = {};
    bool valid = false;
    ProjectionConstants p;
};

} // namespace kal
