// The stored forms of the particle classes node by node, every reader reading what the
// writer wrote (native and swapped), and the older forms.

#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/WorldParticleCollider.h"
#include "Tests/Runtime/Filters/Particles/ParticleSystemFixture.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <functional>
#include <string>

namespace
{
// Lines common to both emitters. The text begins with a line break, so it can follow a header, and
// ends right after m_OneShot without one, so each form decides what stands on the rest of that
// line.
const std::string kEmitterFields = R"(
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1
  bool m_Emit flags=0x800 align
  float minSize flags=0x800
  float maxSize flags=0x800
  float minEnergy flags=0x800
  float maxEnergy flags=0x800
  float minEmission flags=0x800
  float maxEmission flags=0x800
  Vector3f worldVelocity flags=0x800
  Vector3f localVelocity flags=0x800
  Vector3f rndVelocity flags=0x800
  float emitterVelocityScale
  Vector3f tangentVelocity
  bool "Simulate in Worldspace?"
  bool m_OneShot)";

// The appended text starts on the m_OneShot line, so its " align" belongs to that bool and pads
// the data before m_Ellipsoid. The mesh form starts a new line there instead.
const std::string kEllipsoidForm = "EllipsoidParticleEmitter Base version=2" + kEmitterFields + R"( align
  Vector3f m_Ellipsoid flags=0x800
  float m_MinEmitterRange
)";

// No alignment between the bools and the floats.
const std::string kMeshEmitterForm = "MeshParticleEmitter Base version=2" + kEmitterFields + R"(
  bool m_InterpolateTriangles
  bool m_Systematic
  float m_MinNormalVelocity
  float m_MaxNormalVelocity
  PPtr<Mesh> m_Mesh
)";

// The five colours are separate nodes whose index is part of the name, not elements of one array
// node. The first bool is aligned, the two at the end are not.
const std::string kAnimatorForm = R"(
ParticleAnimator Base
  PPtr<GameObject> m_GameObject flags=0x10061
  bool "Does Animate Color?" align
  ColorRGBA colorAnimation[0] version=2 flags=0x800
  ColorRGBA colorAnimation[1] version=2 flags=0x800
  ColorRGBA colorAnimation[2] version=2 flags=0x800
  ColorRGBA colorAnimation[3] version=2 flags=0x800
  ColorRGBA colorAnimation[4] version=2 flags=0x800
  Vector3f worldRotationAxis
  Vector3f localRotationAxis
  float sizeGrow flags=0x800
  Vector3f rndForce flags=0x800
  Vector3f force flags=0x800
  float damping flags=0x800
  bool stopSimulation flags=1
  bool autodestruct
)";

// The version sits on the m_CollidesWith node and not on the root, so an older mask is told apart
// by that node alone.
const std::string kColliderForm = R"(
WorldParticleCollider Base
  PPtr<GameObject> m_GameObject flags=0x10061
  float m_BounceFactor
  float m_CollisionEnergyLoss
  BitField m_CollidesWith version=2
  bool m_SendCollisionMessage align
  float m_MinKillVelocity
)";

class ParticlesSerializedFormTest : public ParticleSystemTest
{
protected:
    // The cast is unchecked, so classID has to belong to T or to a class derived from it. The
    // caller deletes nothing; the object's ID is kept in the inherited m_Objects.
    template <class T>
    T& MakeLoose(int classID)
    {
        auto* object = static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }

    // Writes the object, reads it into fresh objects through FastBinaryRead,
    // FastBinaryReadSwapped and SafeBinaryRead (both byte orders) and checks each.
    template <class T>
    void ExpectEveryReaderReads(int classID, T& written, const std::function<void(const T&)>& expect)
    {
        // Taken from the written object itself, so the tree describes the layout of these bytes.
        // It guides the byte swap and tells the safe reader what is stored; the fast readers get
        // the bytes alone.
        const TypeTree tree = ObjectTreeOf(written);
        const Bytes native = WriteObjectNative(written);
        const Bytes bigEndian = SwapStoredBytes(tree, native);
        {
            SCOPED_TRACE("fast");
            // Each read gets a fresh object: a field that a reader skipped shows its default and
            // not the value left by the reader before.
            T& read = MakeLoose<T>(classID);
            // The count is checked as well as the fields, since a reader that stopped short could
            // still get the tested fields right.
            EXPECT_EQ(ReadObjectStreamed<FastBinaryRead>(native, read), static_cast<std::int64_t>(native.size()));
            expect(read);
        }
        {
            SCOPED_TRACE("fast swapped");
            T& read = MakeLoose<T>(classID);
            EXPECT_EQ(ReadObjectStreamed<FastBinaryReadSwapped>(bigEndian, read),
                      static_cast<std::int64_t>(native.size()));
            expect(read);
        }
        for (bool swapped : {false, true})
        {
            SCOPED_TRACE(swapped ? "safe swapped" : "safe");
            T& read = MakeLoose<T>(classID);
            // The safe reader learns the byte order from a flag at run time, where the fast
            // readers are two separate types.
            ReadObjectSafe(tree, swapped ? bigEndian : native, read, swapped ? kSwapEndianess : 0u);
            expect(read);
        }
    }
};
} // namespace

TEST_F(ParticlesSerializedFormTest, EveryClassBuildsTheTreeOfItsStoredForm)
{
    struct Row
    {
        const char* name;
        int classID;
        const std::string& table;
    };
    const Row rows[] = {
        {"EllipsoidParticleEmitter", EllipsoidParticleEmitter::kClassID, kEllipsoidForm},
        {"MeshParticleEmitter", MeshParticleEmitter::kClassID, kMeshEmitterForm},
        {"ParticleAnimator", ParticleAnimator::kClassID, kAnimatorForm},
        {"WorldParticleCollider", WorldParticleCollider::kClassID, kColliderForm},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(NewObjectMatchesTable(row.classID, row.table));
    }
}

TEST_F(ParticlesSerializedFormTest, EveryReaderReadsWhatTheWriterWrote)
{
    auto& ellipsoid = MakeLoose<EllipsoidParticleEmitter>(EllipsoidParticleEmitter::kClassID);
    // Neighbouring fields set here get different values, so a read from a shifted place or in the
    // wrong order shows up.
    ellipsoid.m_MinSize = 0.5f;
    ellipsoid.m_MaxEmission = 7.0f;
    ellipsoid.m_RndVelocity = {1.0f, 2.0f, 3.0f};
    ellipsoid.m_EmitterVelocityScale = 0.25f;
    ellipsoid.m_TangentVelocity = {4.0f, 5.0f, 6.0f};
    ellipsoid.m_UseWorldSpace = false;
    ellipsoid.m_OneShot = true;
    ellipsoid.SetEmit(false);
    ellipsoid.m_Ellipsoid = {0.5f, 2.0f, 3.0f};
    ellipsoid.m_MinEmitterRange = 0.75f;
    ExpectEveryReaderReads<EllipsoidParticleEmitter>(
        EllipsoidParticleEmitter::kClassID, ellipsoid, [](const EllipsoidParticleEmitter& read) {
            // Exact comparison is right, because a float is stored as its own bytes and nothing
            // rounds it on the way.
            EXPECT_EQ(read.m_MinSize, 0.5f);
            EXPECT_EQ(read.m_MaxEmission, 7.0f);
            EXPECT_EQ(read.m_RndVelocity, (Vector3f{1.0f, 2.0f, 3.0f}));
            EXPECT_EQ(read.m_EmitterVelocityScale, 0.25f);
            EXPECT_EQ(read.m_TangentVelocity, (Vector3f{4.0f, 5.0f, 6.0f}));
            EXPECT_FALSE(read.m_UseWorldSpace);
            EXPECT_TRUE(read.m_OneShot);
            EXPECT_FALSE(read.GetEmit());
            EXPECT_EQ(read.m_Ellipsoid, (Vector3f{0.5f, 2.0f, 3.0f}));
            EXPECT_EQ(read.m_MinEmitterRange, 0.75f);
        });

    auto& meshEmitter = MakeLoose<MeshParticleEmitter>(MeshParticleEmitter::kClassID);
    meshEmitter.m_InterpolateTriangles = true;
    meshEmitter.m_MaxNormalVelocity = 2.5f;
    PPtr<Mesh> mesh;
    // No object with this ID is made here. The reference is compared by its ID and is not
    // followed.
    mesh.SetInstanceID(12345);
    meshEmitter.SetMesh(mesh);
    ExpectEveryReaderReads<MeshParticleEmitter>(MeshParticleEmitter::kClassID, meshEmitter,
                                                [](const MeshParticleEmitter& read) {
                                                    EXPECT_TRUE(read.m_InterpolateTriangles);
                                                    // Left at its default; false shows that the true
                                                    // stored just before it did not spill over. These
                                                    // bools and the floats after them are packed without
                                                    // padding, so a slip of one byte would also spoil
                                                    // m_MaxNormalVelocity.
                                                    EXPECT_FALSE(read.m_Systematic);
                                                    EXPECT_EQ(read.m_MaxNormalVelocity, 2.5f);
                                                    EXPECT_EQ(read.GetMesh().GetInstanceID(), 12345);
                                                });

    auto& animator = MakeLoose<ParticleAnimator>(ParticleAnimator::kClassID);
    animator.m_ColorAnimation[3] = ColorRGBA32{1, 2, 3, 4};
    animator.m_Force = {0.0f, -9.81f, 0.0f};
    animator.m_Damping = 0.5f;
    animator.m_DoesAnimateColor = false;
    animator.SetAutodestruct(true);
    ExpectEveryReaderReads<ParticleAnimator>(ParticleAnimator::kClassID, animator, [](const ParticleAnimator& read) {
        EXPECT_EQ(read.m_ColorAnimation[3], (ColorRGBA32{1, 2, 3, 4}));
        // Not set above, so this is the default, opaque white. It shows that the colour written to
        // the next index stayed in its own slot.
        EXPECT_EQ(read.m_ColorAnimation[2], (ColorRGBA32{255, 255, 255, 255}));
        EXPECT_EQ(read.m_Force, (Vector3f{0.0f, -9.81f, 0.0f}));
        EXPECT_EQ(read.m_Damping, 0.5f);
        EXPECT_FALSE(read.m_DoesAnimateColor);
        // The form stores a bool, and true read into a new object gives state 1: switched on, with
        // no particles seen yet.
        EXPECT_EQ(read.GetAutodestructState(), 1);
    });
}

TEST_F(ParticlesSerializedFormTest, TheColliderReadsBackAndUpgradesOlderMasks)
{
    auto& written = MakeLoose<WorldParticleCollider>(WorldParticleCollider::kClassID);
    written.m_BounceFactor = 0.25f;
    written.m_MinKillVelocity = 3.0f;
    written.m_SendCollisionMessage = true;
    written.m_CollidesWith.m_Bits = (1u << 5) | 1u;
    ExpectEveryReaderReads<WorldParticleCollider>(WorldParticleCollider::kClassID, written,
                                                  [](const WorldParticleCollider& read) {
                                                      EXPECT_EQ(read.m_BounceFactor, 0.25f);
                                                      EXPECT_EQ(read.m_MinKillVelocity, 3.0f);
                                                      EXPECT_TRUE(read.m_SendCollisionMessage);
                                                      EXPECT_EQ(read.m_CollidesWith.m_Bits, (1u << 5) | 1u);
                                                  });
    // A version-1 mask spreads bit 5 over the upper half.
    TypeTree tree = ObjectTreeOf(written);
    // The tree's version is all that changes; the mask is still written as 0x21. The safe reader
    // goes by the tree and so takes it for an old mask.
    FindTypeTreeNode(tree, "m_CollidesWith")->version = 1;
    auto& read = MakeLoose<WorldParticleCollider>(WorldParticleCollider::kClassID);
    ReadObjectSafe(tree, WriteObjectNative(written), read, 0u);
    // 0x21 with the upper sixteen bits added is 0xFFFF0021. Bits 1 to 4 and 6 to 15 stay clear, so
    // the lower half comes through unchanged.
    EXPECT_EQ(read.m_CollidesWith.m_Bits, 0xFFFF0000u | (1u << 5) | 1u);
}

TEST_F(ParticlesSerializedFormTest, VersionOneStoredTheVelocityShareFortyTimesLarger)
{
    auto& written = MakeLoose<EllipsoidParticleEmitter>(EllipsoidParticleEmitter::kClassID);
    written.m_EmitterVelocityScale = 2.0f;
    TypeTree tree = ObjectTreeOf(written);
    const Bytes native = WriteObjectNative(written);
    const Bytes bigEndian = SwapStoredBytes(tree, native);
    // Version 2 is the control: the same bytes through the same reader, with no division.
    for (int version : {1, 2})
        for (bool swapped : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "version " << version << (swapped ? ", swapped" : ""));
            tree.version = version;
            auto& read = MakeLoose<EllipsoidParticleEmitter>(EllipsoidParticleEmitter::kClassID);
            ReadObjectSafe(tree, swapped ? bigEndian : native, read, swapped ? kSwapEndianess : 0u);
            // Version 1 gives 2 / 40 = 0.05. The swapped runs show that the division works on the
            // value after its bytes are put in order.
            EXPECT_EQ(read.m_EmitterVelocityScale, version == 1 ? 2.0f / 40.0f : 2.0f);
        }
}

TEST_F(ParticlesSerializedFormTest, ReadingAutodestructKeepsTheStateTheSystemReached)
{
    struct Case
    {
        bool stored;
        int before;
        int after;
    };
    // State 0 is off, 1 is on, and 2 is on after particles were seen. The stored bool cannot tell
    // 1 from 2, so false clears either to 0, while true raises 0 to 1 and leaves 1 and 2 alone.
    const Case cases[] = {{false, 2, 0}, {false, 1, 0}, {true, 0, 1}, {true, 1, 1}, {true, 2, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.stored << " over " << c.before);
        auto& written = MakeLoose<ParticleAnimator>(ParticleAnimator::kClassID);
        written.SetAutodestruct(c.stored);
        const Bytes bytes = WriteObjectNative(written);
        // A system that has had particles reaches 2 by running.
        GameObject& object = MakeObject("System", Vector3f::zero, {EllipsoidParticleEmitter::kClassID,
                                                                    ParticleAnimator::kClassID});
        auto& read = Get<ParticleAnimator>(object);
        // The setter takes a bool, so states 1 and 2 both start from true here, and 2 is then
        // reached by running a frame with a particle.
        read.SetAutodestruct(c.before != 0);
        if (c.before == 2)
        {
            Get<EllipsoidParticleEmitter>(object).Emit(1, 0.0f);
            Frame();
        }
        // The case {false, 2, 0} would also pass from state 1, so the starting state has to be
        // proved before the read.
        ASSERT_EQ(read.GetAutodestructState(), c.before);
        // No frame runs between the read and the check, so the state compared is the one the read
        // left.
        object.Deactivate(0);
        ReadObjectStreamed<FastBinaryRead>(bytes, read);
        EXPECT_EQ(read.GetAutodestructState(), c.after);
    }
}
