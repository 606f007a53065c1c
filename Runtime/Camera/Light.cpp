#include "Runtime/Camera/Light.h"

void Light::ClearCookieCubemapCache()
{
}
