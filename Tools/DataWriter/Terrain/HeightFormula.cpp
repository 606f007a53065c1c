/*
 * Evaluates a height formula at points or over a whole grid, and converts fractions to stored
 * heightmap samples. Sample calls Evaluate for each grid point; neither clamps, so fractions
 * outside 0 to 1 survive until QuantiseHeight limits them.
 */
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
}

float HeightFormula::Evaluate(float x, float z) const
{
    // The terms add up in double and are rounded to float once at the end. A formula without terms
    // gives 0.
    double sum = 0.0;
    for (const HeightTerm& term : terms)
    {
        switch (term.kind)
        {
        case HeightTerm::kPlane:
            sum += term.a + term.b * x + term.c * z;
            break;
        case HeightTerm::kSineX:
            sum += term.a * std::sin(kTwoPi * (term.b * x + term.c));
            break;
        case HeightTerm::kSineZ:
            sum += term.a * std::sin(kTwoPi * (term.b * z + term.c));
            break;
        case HeightTerm::kHill:
        {
            const double dx = x - term.b;
            const double dz = z - term.c;
            // The height falls to a / e at distance d: a = 0.5 gives about 0.184 there. Since d is
            // squared, its sign has no effect.
            sum += term.a * std::exp(-(dx * dx + dz * dz) / (static_cast<double>(term.d) * term.d));
            break;
        }
        }
    }
    return static_cast<float>(sum);
}

std::vector<float> HeightFormula::Sample(int size) const
{
    std::vector<float> heights(static_cast<std::size_t>(size) * size);
    // A size of 5 gives a step of 0.25. A single sample would divide by zero, so it takes step 0
    // and sits at (0, 0).
    const float step = size > 1 ? 1.0f / static_cast<float>(size - 1) : 0.0f;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
            heights[static_cast<std::size_t>(j) * size + i] = Evaluate(i * step, j * step);
    return heights;
}

int QuantiseHeight(float fraction)
{
    const float scaled = fraction * 32766.0f;
    // Written as a negated comparison so that NaN also ends up as 0. Together with the upper check
    // it keeps lround to values within range; 0.25 gives 8191.5 and so 8192.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 32766.0f)
        return 32766;
    return static_cast<int>(std::lround(scaled));
}

// Names match exactly, case included; `kind` keeps its old value when nothing matches.
bool HeightTermKindFromName(const std::string& name, HeightTerm::Kind& kind)
{
    static const struct
    {
        const char* name;
        HeightTerm::Kind kind;
    } kKinds[] = {{"plane", HeightTerm::kPlane}, {"sineX", HeightTerm::kSineX}, {"sineZ", HeightTerm::kSineZ},
                  {"hill", HeightTerm::kHill}};
    for (const auto& entry : kKinds)
        if (name == entry.name)
        {
            kind = entry.kind;
            return true;
        }
    return false;
}
