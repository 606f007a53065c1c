#pragma once
// The objects of the engine's own resource file (default shaders, the default font,
// primitive meshes, particle and GUI skin textures), known by fixed file IDs and found
// by file name and class. Registering a resource gives it its instance ID without
// loading it; a lookup loads it on first use.

#include <cstdint>
#include <map>
#include <set>
#include <string>

class Object;

class BuiltinResourceRegistry
{
public:
    // The path the persistent manager knows the built-in resource file by.
    static constexpr const char* kResourcePath = "Library/quarn default resources";

    struct Resource
    {
        // -1 while the class is not registered.
        int classID;
        std::int32_t fileID;
        std::int32_t instanceID;
    };
    // By file name; entries of one name stay in registration order.
    typedef std::multimap<std::string, Resource> Resources;

    // A file ID registered twice is logged, and the entry is registered all the same.
    void RegisterResource(std::int32_t fileID, const char* fileName, const char* className);
    // Every resource of the built-in resource file.
    void RegisterAll();

    // The first entry of the name whose class derives from classID and whose object
    // loads with such a class; entries that fail to load are logged and skipped. Null,
    // without a message, when no entry qualifies.
    Object* GetResource(int classID, const std::string& name);
    template <class T>
    T* GetResource(const std::string& name)
    {
        return static_cast<T*>(GetResource(T::GetClassIDStatic(), name));
    }

    const Resources& GetResources() const { return m_Resources; }

private:
    Resources m_Resources;
    std::set<std::int32_t> m_FileIDs;
};

BuiltinResourceRegistry& GetBuiltinResources();
