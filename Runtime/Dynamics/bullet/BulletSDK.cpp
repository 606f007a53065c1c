#include "Runtime/Dynamics/bullet/BulletKit.h"
#include "Runtime/Dynamics/bullet/BulletMeshes.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"

#include <algorithm>

namespace
{

// Bullet's warnings arrive through its debug drawer; nothing is drawn.
class BulletWarningSink final : public btIDebugDraw
{
public:
    explicit BulletWarningSink(PhysicsOutputStream& output) : m_Output(output) {}

    void drawLine(const btVector3&, const btVector3&, const btVector3&) override {}
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char* warningString) override { m_Output.ReportError(0, warningString, "", 0); }
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int) override {}
    int getDebugMode() const override { return 0; }

private:
    PhysicsOutputStream& m_Output;
};

} // namespace

BulletSDK::BulletSDK(PhysicsOutputStream& output)
    : m_Output(output), m_WarningSink(std::make_unique<BulletWarningSink>(output))
{
    m_Parameters[kPhysicsSkinWidth] = 0.025f;
    m_Parameters[kPhysicsDefaultSleepLinVelSquared] = 0.15f * 0.15f;
    m_Parameters[kPhysicsDefaultSleepAngVelSquared] = 0.14f * 0.14f;
    m_Parameters[kPhysicsBounceThreshold] = -2.0f;
    m_Parameters[kPhysicsMaxAngularVelocity] = 7.0f;
    // A body comes to rest after 0.4 s under its sleep thresholds (20 steps of 0.02 s).
    gDeactivationTime = 0.4f;
}

BulletSDK::~BulletSDK() = default;

float BulletSDK::GetParameter(PhysicsParameter parameter) const
{
    if (parameter < 0 || parameter >= kPhysicsParameterCount)
        return 0.0f;
    return m_Parameters[static_cast<std::size_t>(parameter)];
}

void BulletSDK::SetParameter(PhysicsParameter parameter, float value)
{
    if (parameter < 0 || parameter >= kPhysicsParameterCount)
        return;
    m_Parameters[static_cast<std::size_t>(parameter)] = value;
}

std::unique_ptr<PhysicsScene> BulletSDK::CreateScene()
{
    return std::make_unique<BulletScene>(*this);
}

std::unique_ptr<PhysicsSDK> CreateBulletPhysicsSDK(PhysicsOutputStream& output)
{
    return std::make_unique<BulletSDK>(output);
}

std::unique_ptr<PhysicsMeshKit> CreateBulletPhysicsMeshKit(PhysicsOutputStream& output)
{
    return std::make_unique<BulletMeshKit>(output);
}

void RegisterBulletPhysicsKit()
{
    PhysicsKitCreators creators;
    creators.createSDK = &CreateBulletPhysicsSDK;
    creators.createMeshKit = &CreateBulletPhysicsMeshKit;
    RegisterPhysicsKitCreators(creators);
}
