#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/TextMesh/TextMesh.h"

#include <vector>

namespace
{
void RebuildAllTextMeshes()
{
    std::vector<Object*> textMeshes;
    Object::FindAllDerivedObjectPointers(TextMesh::kClassID, &textMeshes);
    for (Object* object : textMeshes)
        static_cast<TextMesh*>(object)->RebuildMesh();
}
} // namespace

ENGINE_LIBRARY_CLASSES(TextMesh)
{
    RegisterClassCallbacks(TextMesh::kClassID, &TextMesh::RegisterClass, &TextMesh::InitializeClass, nullptr);
    // A font that awakes may have changed: the text meshes showing it follow.
    SetRebuildTextMeshesHook(&RebuildAllTextMeshes);
}
