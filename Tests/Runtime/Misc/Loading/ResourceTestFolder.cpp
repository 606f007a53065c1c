#include "Tests/Runtime/Misc/Loading/ResourceTestFolder.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Tests/Runtime/Misc/Loading/StandInComponents.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace standin
{
// These assets hold no data beyond their base class, so Transfer only forwards to it.
#define IMPLEMENT_STAND_IN_ASSET(NAME)                 \
    template <class TransferFunction>                  \
    void NAME::Transfer(TransferFunction& transfer)    \
    {                                                  \
        Super::Transfer(transfer);                     \
    }                                                  \
    IMPLEMENT_OBJECT_CLASS(NAME)                       \
    IMPLEMENT_OBJECT_SERIALIZE(NAME)

IMPLEMENT_STAND_IN_ASSET(Font)
IMPLEMENT_STAND_IN_ASSET(Texture2D)
IMPLEMENT_STAND_IN_ASSET(Mesh)

#undef IMPLEMENT_STAND_IN_ASSET
} // namespace standin

namespace
{
const bool gStandInAssetsHooked = [] {
    using namespace standin;
    RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr);
    // The engine's material class registers itself from its own object file; the volatile
    // store of its hook links that file in.
    volatile ClassCallback materialHook = &Material::RegisterClass;
    (void)materialHook;
    return true;
}();
} // namespace

void ResourceFolderTest::SetUp()
{
    (void)gStandInAssetsHooked;
    EnsureMiscTestEnvironment();
    // Taken after the environment has started, so objects made by the start-up count as existing
    // and survive TearDown.
    Object::FindAllDerivedObjects(Object::kClassID, &m_Existing);
    std::string pattern = (std::filesystem::temp_directory_path() / "data-folder-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Folder = pattern;
    m_PreviousBaseFolder = GetBaseFolder();
    SetBaseFolder(m_Folder);
    std::filesystem::create_directories(m_Folder + "/quarn");
    m_Manager = std::make_unique<PlayerPersistentManager>();
    m_Manager->SetPathRemap(PersistentManager::kBuiltinResourcesPath, kBuiltinFile);
}

void ResourceFolderTest::TearDown()
{
    // Empty if Write succeeded; otherwise the sources are still alive and are destroyed here.
    for (Object* source : m_Sources)
        DestroySingleObject(source);
    m_Sources.clear();
    m_Manager.reset();
    // Everything the test loaded goes, without any file work.
    std::vector<std::int32_t> live;
    Object::FindAllDerivedObjects(Object::kClassID, &live);
    // The unlocked lookup below relies on the caller holding this lock.
    EnterObjectLock();
    for (std::int32_t instanceID : live)
    {
        // The binary search needs m_Existing in ascending order.
        if (!std::binary_search(m_Existing.begin(), m_Existing.end(), instanceID))
            DeleteObjectWithAllocator(FindLoadedObjectByInstanceIDUnlocked(instanceID));
    }
    LeaveObjectLock();
    SetBaseFolder(m_PreviousBaseFolder);
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
}

void ResourceFolderTest::Write(DataFolderWriter& writer)
{
    std::string error;
    ASSERT_TRUE(writer.Write(m_Folder, error)) << error;
    for (Object* source : m_Sources)
        DestroySingleObject(source);
    // Without this, TearDown would destroy the same objects a second time.
    m_Sources.clear();
}
