#pragma once
// Ken Perlin's improved gradient noise in the plane, mirrored at the axes. It is 0 at
// every whole-number point and varies smoothly between them, roughly within ±1; callers
// rescale it themselves.

// The noise at (|x|, |y|): symmetric about both axes.
float PerlinNoise(float x, float y);
