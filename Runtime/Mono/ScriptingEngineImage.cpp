#include "Runtime/Mono/ScriptingEngineImage.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"

// The class tables are rebuilt with every script domain and emptied when it goes, so the
// image of their Object class is always the current domain's engine image.
MonoImage* GetScriptingEngineImage()
{
    std::span<MonoClass* const> classes = GetClassIDToMonoClassTable();
    if (classes.size() <= static_cast<std::size_t>(Object::kClassID) || classes[Object::kClassID] == nullptr)
        return nullptr;
    return mono_class_get_image(classes[Object::kClassID]);
}

MonoClass* GetScriptingEngineClass(const char* name)
{
    MonoImage* image = GetScriptingEngineImage();
    return image != nullptr ? mono_class_from_name(image, "QuarnEngine", name) : nullptr;
}
