#pragma once
// How a transform scales, as bits: the OR over a transform chain tells bounds code
// whether a box can be moved by its centre and an absolute rotation alone.

enum ScaleClass
{
    ScaleClassUnit = 1,
    ScaleClassUniform = 2,
    ScaleClassNonUniform = 4,
    ScaleClassMirrored = 8,
};
