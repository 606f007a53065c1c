#pragma once
// Terrain heights from a formula, as fractions of the terrain's height over normalized
// coordinates x and z (0 to 1 across the terrain). A formula is a sum of terms:
//
//   plane   a + b x + c z
//   sineX   a sin(2 pi (b x + c))        a wave along x
//   sineZ   a sin(2 pi (b z + c))        a wave along z
//   hill    a exp(-((x - b)^2 + (z - c)^2) / d^2)   a radial hill centred at (b, c)
//
// The writer fills terrains from formulas, and tests compute the heights they expect from
// the same formulas, quantised as the heightmap stores them.

#include <string>
#include <vector>

struct HeightTerm
{
    enum Kind
    {
        kPlane,
        kSineX,
        kSineZ,
        kHill,
    };
    Kind kind = kPlane;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
};

struct HeightFormula
{
    std::vector<HeightTerm> terms;

    // The unclamped fraction at (x, z).
    float Evaluate(float x, float z) const;
    // The grid of a heightmap of the given size in rows of z, x fastest, as SetHeights takes
    // it: sample (i, j) at normalized (i / (size - 1), j / (size - 1)).
    std::vector<float> Sample(int size) const;
};

// The stored sample a fraction becomes: 32766 times the fraction, rounded half away from
// zero, within 0 to 32766.
int QuantiseHeight(float fraction);

// The kind named "plane", "sineX", "sineZ" or "hill"; false for another name.
bool HeightTermKindFromName(const std::string& name, HeightTerm::Kind& kind);
