#include "Runtime/RenderRegistry/BaseRenderer.h"

#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::~BaseRenderer()
{
    // A renderer that dies registered leaves the Scene properly, so that no camera's
    // record keeps pointing at it.
    if (m_SceneNode.IsRegistered())
        Scene::RemoveRenderer(m_SceneNode);
}

void BaseRenderer::SetLightmapIndex(int index)
{
    if (index == -1)
        m_LightmapIndex = kNoLightmap;
    else if (index > 254)
    {
        ErrorString("Lightmap index must be less than 256");
        m_LightmapIndex = kNoLightmap;
    }
    else if (index < 0)
        m_LightmapIndex = kNoLightmap; // Would wrap to an index of a lightmap that is not there.
    else
        m_LightmapIndex = static_cast<std::uint8_t>(index);
}

void BaseRenderer::RemoveFromScene()
{
    if (!m_SceneNode.IsRegistered())
        return;
    const bool wasVisible = m_SceneNode.visibleRecord != nullptr;
    Scene::RemoveRenderer(m_SceneNode);
    if (wasVisible)
        BecameInvisible();
}
