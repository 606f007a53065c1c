/*
 * Hands the engine Font's class ID and registration function, leaving two callbacks null.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Filters/Misc/Font/Font.h"

ENGINE_LIBRARY_CLASSES(Font)
{
    RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr);
}
