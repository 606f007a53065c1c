#pragma once
// A data folder of the tests' own in a fresh temporary folder, made the base folder,
// with a player persistent manager over it that maps the built-in resource path to
// "quarn/quarn default resources" as the player does. Asset stand-ins registered
// under the engine's class IDs and names fill the built-in resource file, beside the
// engine's own materials.
//
//   NamedObject (130) - Material (21, the engine's), Font (128), Texture2D (28), Mesh (43)

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace standin
{
#define STAND_IN_ASSET(NAME, CLASS_ID)                                                            \
    class NAME : public NamedObject                                                               \
    {                                                                                             \
        DECLARE_OBJECT_CLASS(NAME, NamedObject, CLASS_ID)                                         \
        DECLARE_OBJECT_SERIALIZE()                                                                \
                                                                                                  \
    public:                                                                                       \
        NAME(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {} \
    };

STAND_IN_ASSET(Font, 128)
STAND_IN_ASSET(Texture2D, 28)
STAND_IN_ASSET(Mesh, 43)

#undef STAND_IN_ASSET

using Material = ::Material;
} // namespace standin

class ResourceFolderTest : public ::testing::Test
{
protected:
    static constexpr const char* kBuiltinFile = "quarn/quarn default resources";

    void SetUp() override;
    void TearDown() override;

    // A new named object for the writer, freed once written.
    template <class T>
    T& NewAsset(const char* name)
    {
        T* asset = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        asset->SetName(name);
        m_Sources.push_back(asset);
        return *asset;
    }
    void Write(DataFolderWriter& writer);

    std::string m_Folder;
    std::string m_PreviousBaseFolder;
    std::unique_ptr<PlayerPersistentManager> m_Manager;
    std::vector<Object*> m_Sources;
    // Instance IDs of objects present before the test, which the test leaves alone.
    std::vector<std::int32_t> m_Existing;
};
