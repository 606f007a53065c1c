#include "Runtime/Terrain/TreeImposter.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kTwoPi = 6.2831855f;
} // namespace

float DeltaAngleRad(float a, float b)
{
    float r = b - a;
    r -= std::floor(r / kTwoPi) * kTwoPi;
    if (r > kTwoPi * 0.5f)
        return r - kTwoPi;
    return r;
}

TreeImposter::Layout TreeImposter::ComputeLayout(const std::vector<float>&)
{
    return {};
}

bool TreeImposter::IsSupported()
{
    return false;
}

TreeImposter::TreeImposter(const TreeDatabase& database)
    : m_Database(&database), m_ViewPitch(std::numeric_limits<float>::infinity()),
      m_ViewYaw(std::numeric_limits<float>::infinity())
{
    m_ViewMatrix.SetIdentity();
}

TreeImposter::~TreeImposter() = default;

void TreeImposter::UpdateImposters(Camera&, const std::vector<Light*>&) {}

void TreeImposter::RenderPrototypeImposter(const std::vector<Light*>&, const Rectf&, const TreeRenderPrototype&) {}

void TreeImposter::InvalidateImposters()
{
    m_ViewPitch = std::numeric_limits<float>::infinity();
    m_ViewYaw = std::numeric_limits<float>::infinity();
}

bool TreeImposter::GetCell(int prototype, Rectf& rect) const
{
    if (prototype < 0 || static_cast<std::size_t>(prototype) >= m_Cells.size())
        return false;
    rect = m_Cells[static_cast<std::size_t>(prototype)];
    return true;
}

RenderTexture* TreeImposter::GetTexture() const
{
    return m_Texture;
}

Camera* TreeImposter::GetCamera() const
{
    return m_Camera;
}

Vector3f TreeImposter::GetCameraRight() const
{
    return {m_ViewMatrix.Get(0, 0), m_ViewMatrix.Get(1, 0), m_ViewMatrix.Get(2, 0)};
}

Vector3f TreeImposter::GetCameraUp() const
{
    return {m_ViewMatrix.Get(0, 1), m_ViewMatrix.Get(1, 1), m_ViewMatrix.Get(2, 1)};
}

void TreeImposter::CreateTexture() {}

void TreeImposter::CreateCamera() {}

bool TreeImposter::NeedsRendering(float, float) const
{
    return true;
}
