#include "Runtime/Camera/ImageFilters.h"

namespace
{
bool gForceScreenCopy = false;
} // namespace

void ImageFilters::SetForceScreenCopy(bool force)
{
    gForceScreenCopy = force;
}

bool ImageFilters::GetForceScreenCopy()
{
    return gForceScreenCopy;
}
