/*
 * Holds one shared copy of the services, which each set overwrites in place.
 */
#include "Runtime/GfxDevice/DeviceImageServices.h"

namespace
{
DeviceImageServices gServices;
}

void SetDeviceImageServices(const DeviceImageServices& services)
{
    gServices = services;
}

const DeviceImageServices& GetDeviceImageServices()
{
    return gServices;
}
