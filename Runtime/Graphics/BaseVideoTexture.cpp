#include "Runtime/Graphics/BaseVideoTexture.h"

#include "Runtime/BaseClasses/PPtr.h"

#include <cstdint>
#include <vector>

namespace
{
List<BaseVideoTexture>& VideoTextures()
{
    static List<BaseVideoTexture> videoTextures;
    return videoTextures;
}

// Calls the operation on every video texture. By instance ID: an operation may create
// or destroy video textures, so each is looked up again just before its turn.
template <class Operation>
void ForEachVideoTexture(Operation operation)
{
    std::vector<std::int32_t> textures;
    for (BaseVideoTexture& texture : VideoTextures())
        textures.push_back(texture.GetInstanceID());
    for (std::int32_t id : textures)
    {
        if (auto* texture = dynamic_cast<BaseVideoTexture*>(DereferencePPtr(id)))
            operation(*texture);
    }
}
} // namespace

BaseVideoTexture::BaseVideoTexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Texture(allocator, mode), m_ListNode(this)
{
    VideoTextures().PushBack(m_ListNode);
}

BaseVideoTexture::~BaseVideoTexture() = default;

void BaseVideoTexture::UpdateAllVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        if (texture.IsPlaying())
            texture.UpdateVideoFrame();
    });
}

void BaseVideoTexture::PauseAllVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Pause(); });
}

void BaseVideoTexture::StopAllVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Stop(); });
}
