#include "Runtime/Shaders/OffScreenPasses.h"

void ResetOffScreenPassTextures()
{
}
