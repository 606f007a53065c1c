#pragma once
// A class with odd values for the data writer and serialized-dump, temporary files, and
// serialized-dump run as a child process.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ToolSample : public Object
{
    DECLARE_OBJECT_CLASS(ToolSample, Object, 9401)
    DECLARE_OBJECT_SERIALIZE()

public:
    ToolSample(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode) {}

    bool m_Flag = false;
    float m_Float = 0.5f;
    double m_Double = 0;
    std::string m_Text = "default";
    std::vector<float> m_Floats;
    PPtr<Object> m_Pointer;
    std::vector<std::uint8_t> m_Blob;
    signed char m_Small = 0;
    std::uint16_t m_Unsigned = 0;
};

struct ObjectDeleter
{
    void operator()(Object* object) const { DestroySingleObject(object); }
};
typedef std::unique_ptr<ToolSample, ObjectDeleter> SampleHandle;

SampleHandle MakeToolSample();

// A folder of its own under the temporary directory, removed with its contents.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    std::string Path(const std::string& name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

struct DumpResult
{
    int exitCode = -1;
    std::string output;
    std::string errors;
    nlohmann::json json;
};

// serialized-dump --values FILE; the JSON is parsed when the tool succeeds.
DumpResult RunDump(const std::string& file);
// serialized-dump with any arguments.
DumpResult RunDumpWith(const std::vector<std::string>& arguments);
