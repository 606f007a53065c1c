#include "Runtime/Camera/Renderer.h"

void UpdateChangedRenderers()
{
}
