/*
 * Gives terrain tests a started object model, a shared list of terrain change messages and a list
 * of logged errors. SetUp starts the model with the recorder's message registration, empties both
 * lists, then installs the log callback. The factory methods note the instance ID of what they
 * create, and TearDown uses those IDs to destroy it. Both lists are function-local statics that
 * outlive a test, so each SetUp has to clear them.
 */
#include "Tests/Runtime/Terrain/TerrainTestFixture.h"

#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

IMPLEMENT_OBJECT_CLASS(TerrainChangeRecorder)

ENGINE_LIBRARY_CLASSES(TerrainTestRecorder)
{
    RegisterClassCallbacks(TerrainChangeRecorder::kClassID, &TerrainChangeRecorder::RegisterClass,
                           &TerrainChangeRecorder::InitializeClass, nullptr);
}

namespace
{
std::vector<std::string>& TerrainLoggedErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

void RecordTerrainLog(const std::string& message, std::string&, int, std::string&, int&, int mode, Object*)
{
    // The mode is a set of bits: a message counts as an error when the error bit is set, whatever
    // other bits come with it.
    if ((mode & kLogModeError) != 0)
        TerrainLoggedErrors().push_back(message);
}

void StartRecorderClass()
{
    TerrainChangeRecorder::InitializeClass();
}
} // namespace

void TerrainChangeRecorder::InitializeClass()
{
    REGISTER_MESSAGE(TerrainChangeRecorder, kTerrainChanged, OnTerrainChanged, int);
}

std::vector<std::pair<int, int>>& TerrainChangeRecorder::Log()
{
    static std::vector<std::pair<int, int>> log;
    return log;
}

void TerrainChangeRecorder::OnTerrainChanged(int flags)
{
    // Logged before the reaction runs, so changes that the reaction itself causes appear after
    // this one.
    Log().emplace_back(GetGameObject()->GetInstanceID(), flags);
    if (reaction)
        reaction(flags);
}

std::vector<std::string>& TerrainTest::Errors()
{
    return TerrainLoggedErrors();
}

void TerrainTest::SetUp()
{
    StartObjectModelForTests(&StartRecorderClass);
    TerrainLoggedErrors().clear();
    TerrainChangeRecorder::Log().clear();
    SetLogPreprocessCallback(&RecordTerrainLog);
}

void TerrainTest::TearDown()
{
    // Goes from newest to oldest. Looking each ID up again skips objects the test already
    // destroyed, where a stored pointer would dangle.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (Object* object = FindLoadedObjectByInstanceID(*it))
            DestroySingleObject(object);
    m_Objects.clear();
    SetLogPreprocessCallback(nullptr);
}

TerrainData* TerrainTest::MakeTerrainData()
{
    auto* data = static_cast<TerrainData*>(
        CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(data->GetInstanceID());
    return data;
}

GameObject* TerrainTest::MakeUser(const char* name)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    m_Objects.push_back(gameObject.GetInstanceID());
    std::string error;
    EXPECT_NE(AddComponent(gameObject, TerrainChangeRecorder::kClassID, nullptr, &error), nullptr) << error;
    return &gameObject;
}

TerrainChangeRecorder* TerrainTest::RecorderOf(GameObject* gameObject)
{
    return gameObject->QueryComponent<TerrainChangeRecorder>();
}
