/*
 * Implements the Bullet side of the SDK interface: tuning parameters, scene creation, and height
 * fields that several shapes can share. Scenes keep using the SDK they were created from, reading
 * its parameters at each step and reporting through its warning sink, so it must outlive them.
 * Height-field samples arrive row by row but are stored column by column, and both creation and
 * block replacement convert between the two. The creator functions at the end are what
 * registration hands out.
 */
#include "Runtime/Dynamics/bullet/BulletKit.h"
#include "Runtime/Dynamics/bullet/BulletHeightField.h"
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
    // Zero leaves every debug flag clear, including DBG_NoDeactivation, which Bullet checks in
    // each step to decide whether bodies may sleep.
    int getDebugMode() const override { return 0; }

private:
    PhysicsOutputStream& m_Output;
};

} // namespace

BulletSDK::BulletSDK(PhysicsOutputStream& output)
    : m_Output(output), m_WarningSink(std::make_unique<BulletWarningSink>(output))
{
    m_Parameters[kPhysicsSkinWidth] = 0.025f;
    // Held squared; the scene takes the root before a step, so the speeds compared are 0.15 and
    // 0.14.
    m_Parameters[kPhysicsDefaultSleepLinVelSquared] = 0.15f * 0.15f;
    m_Parameters[kPhysicsDefaultSleepAngVelSquared] = 0.14f * 0.14f;
    // Negative by convention: the scene flips the sign, giving the solver a threshold of 2.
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

PhysicsHeightField* BulletSDK::CreateHeightField(const PhysicsHeightFieldDesc& desc)
{
    // One cell needs two samples along each side, so anything smaller yields null.
    if (desc.samples == nullptr || desc.rows < 2 || desc.columns < 2)
        return nullptr;
    auto* field = new PhysicsHeightField;
    field->rows = desc.rows;
    field->columns = desc.columns;
    field->materialIndex = desc.materialIndex;
    field->samples.resize(static_cast<std::size_t>(desc.rows) * static_cast<std::size_t>(desc.columns));
    // Transposes the samples: with 2 rows and 3 columns, row 0, column 2 is read from index 2 and
    // stored at 2 * 2 + 0 = 4.
    for (int row = 0; row < desc.rows; ++row)
        for (int column = 0; column < desc.columns; ++column)
            field->samples[static_cast<std::size_t>(column) * desc.rows + row] =
                desc.samples[static_cast<std::size_t>(row) * desc.columns + column];
    return field;
}

bool BulletSDK::ReplaceHeightFieldBlock(PhysicsHeightField* field, int startRow, int startColumn, int rows,
                                        int columns, const std::int16_t* samples)
{
    // Everything is checked before the first write, so a rejected block changes nothing. The sums
    // are widened because start plus size could overflow an int.
    if (field == nullptr || samples == nullptr || startRow < 0 || startColumn < 0 || rows < 0 || columns < 0 ||
        static_cast<long long>(startRow) + rows > field->rows ||
        static_cast<long long>(startColumn) + columns > field->columns)
        return false;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            field->samples[static_cast<std::size_t>(startColumn + column) * field->rows + startRow + row] =
                samples[static_cast<std::size_t>(row) * columns + column];
    // Shapes are told only after the whole block is written, so none sees it half replaced.
    for (BulletShape* shape : field->shapes)
        shape->HeightFieldChanged();
    return true;
}

void BulletSDK::ReleaseHeightField(PhysicsHeightField* field)
{
    if (field == nullptr)
        return;
    // A field still in use is only marked as released; otherwise it is gone at once, so callers
    // must drop their pointer either way.
    if (field->shapes.empty())
        delete field;
    else
        field->released = true;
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
