#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"

#include <gtest/gtest.h>

namespace
{
// Nothing in this executable names these classes: only their libraries' registration
// units, linked because the executable links the libraries, can have registered them.
TEST(EngineLibraryClassesTest, LinkingALibraryRegistersEveryClassOfItAndOfTheLibrariesItLinks)
{
    InitializeObjectModel();
    const char* const linked[] = {
        "MonoBehaviour", "MonoScript", "MonoManager",                                   // scripts
        "TextAsset", "ResourceManager", "QualitySettings", "PlayerSettings",            // engine services
        "Behaviour", "BehaviourManager", "FixedBehaviourManager", "LateBehaviourManager", // behaviours
        "UpdateManager", "DelayedCallManager", "BuildSettings", "NotificationManager",
        "InputManager", "TimeManager",                                                  // input and time
        "Texture", "RenderTexture",                                                     // textures
        "Scene", "RenderManager",                                                       // render registry
        "Shader", "Material",                                                           // shaders
        "Camera", "Light",                                                              // cameras (script filters)
    };
    for (const char* name : linked)
    {
        const int classID = ClassIDFromName(name);
        ASSERT_NE(classID, -1) << name;
        const ClassRecord* record = FindClassRecord(classID);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->className, name);
    }
    // Network views and particle emitters sit in libraries this executable does not link
    // (audio comes in with physics, which the GUI's mesh renderers link).
    EXPECT_EQ(ClassIDFromName("NetworkView"), -1);
    EXPECT_EQ(ClassIDFromName("ParticleEmitter"), -1);
}
} // namespace
