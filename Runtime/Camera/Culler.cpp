/*
 * Defines the flush as an empty call with no effect.
 */
#include "Runtime/Camera/Culler.h"

void FlushAllCullers()
{
}
