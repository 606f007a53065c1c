#pragma once
// The animation library sits below renderers and materials. Curves that animate material
// properties write through the renderer's own material copies, and animations that play
// only while visible follow the renderers of their hierarchy; both reach renderers through
// the hooks installed here at start-up.

#include "Runtime/Animation/CurveBinding.h"

class Material;

// The material a bound material curve writes into: the renderer's own instance of the
// slot's material, stored back into the slot when a copy had to be made. Null when the
// slot is beyond the renderer's materials or no material can be made for it.
Material* GetBoundMaterial(const BoundMaterial& bound);

void InstallRendererAnimationHooks();
