#pragma once
// Helpers for the settings managers' tests: objects that destroy themselves, a
// "mainData" written by our data writer and read back object by object, and the class
// registry set up once.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace settings_test
{
struct DestroyObject
{
    void operator()(Object* object) const { DestroySingleObject(object); }
};
template <class T>
using ObjectHandle = std::unique_ptr<T, DestroyObject>;

inline void EnsureSettingsClassesRegistered()
{
    static const bool registered = [] {
        RegisterAllClasses();
        GetManagerContext().InitializeClassIDs();
        return true;
    }();
    (void)registered;
}

template <class T>
ObjectHandle<T> CreateManagedObject()
{
    // The object is made by class ID alone; this reference links the class's source file,
    // whose static initialiser stores its hooks, into the test executable.
    volatile ClassCallback linkClass = &T::RegisterClass;
    (void)linkClass;
    EnsureSettingsClassesRegistered();
    return ObjectHandle<T>(
        static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered)));
}

// Writes "mainData" into the folder with each object at its path ID.
inline std::string WriteMainData(const TemporaryFolder& folder, const std::vector<std::pair<Object*, int>>& objects)
{
    DataFolderWriter writer;
    SerializedFileWriter& mainData = writer.AddFile("mainData");
    for (const auto& [object, pathID] : objects)
        mainData.AddObject(*object, pathID);
    std::string error;
    EXPECT_TRUE(writer.Write(folder.Path(), error)) << error;
    return folder / "mainData";
}

// A new object read from the file, not yet awoken; null when the file does not hold it.
template <class T>
ObjectHandle<T> ReadStoredObject(const std::string& path, int pathID)
{
    SerializedFile file;
    EXPECT_TRUE(file.InitializeRead(path, 16384, 2, true, 0)) << path;
    Object* object = nullptr;
    file.ReadObject(pathID, 0, ObjectCreationMode::Registered, object);
    EXPECT_TRUE(object == nullptr || object->GetClassID() == T::kClassID);
    return ObjectHandle<T>(static_cast<T*>(object));
}

// Writes the object as path ID 3 of a "mainData" in each byte order, with type trees and
// without, and hands each copy read back to `expectSame` (the form named in the trace).
template <class T>
void ExpectEveryStoredForm(T& written, const std::function<void(T& read)>& expectSame)
{
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {true, false})
        {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "native") + (typeTrees ? ", trees" : ", no trees"));
            TemporaryFolder folder;
            DataFolderWriter writer;
            SerializedFileWriterSettings settings;
            settings.bigEndian = bigEndian;
            settings.typeTrees = typeTrees;
            writer.AddFile("mainData", settings).AddObject(written, 3);
            std::string error;
            ASSERT_TRUE(writer.Write(folder.Path(), error)) << error;
            ObjectHandle<T> read = ReadStoredObject<T>(folder / "mainData", 3);
            ASSERT_NE(read, nullptr);
            expectSame(*read);
        }
}

// Empties the manager slot again when the test ends.
class ManagerSlotScope
{
public:
    ManagerSlotScope(int slot, Object* manager) : m_Slot(slot) { SetManagerInContext(slot, manager); }
    ~ManagerSlotScope() { SetManagerInContext(m_Slot, nullptr); }
    ManagerSlotScope(const ManagerSlotScope&) = delete;
    ManagerSlotScope& operator=(const ManagerSlotScope&) = delete;

private:
    int m_Slot;
};
} // namespace settings_test
