#pragma once
// The global manager that finds shaders by name: for scripts, for the fall-backs and
// use-passes of shader texts, and for the reference walk of a shader. Its table comes
// from the game's main data and only shrinks, when a shader made at run time dies.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Loading/TextAsset.h"

#include <cstdint>
#include <map>
#include <string>

class IntShader;
class Shader;

// Objects by name. The stored part maps each object to its name; the name index is
// built from it after every read, so equal names stand in ascending instance-ID order.
template <class T>
class NameToObjectMap
{
public:
    typedef std::map<PPtr<T>, std::string> ObjectToName;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ObjectToName, "m_ObjectToName");
        if (transfer.IsReading())
            RebuildNameIndex();
    }

    // The object of exactly that name (loaded on demand). Of several, a later one
    // replaces an earlier one unless it is a built-in resource (hide flags 1, 4 and 8), so
    // the game's own object beats a built-in one. Null when none resolves.
    T* FindByName(const std::string& name) const;
    // Erases every entry of the instance ID; true when the name index shrank.
    bool Remove(std::int32_t instanceID);
    // For building data: an object already named keeps its first name.
    void Add(T* object, const std::string& name);

    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }

private:
    void RebuildNameIndex();

    ObjectToName m_ObjectToName;
    std::multimap<std::string, PPtr<T>> m_NameToObject;
};

class ScriptMapper : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager, 94)
    DECLARE_OBJECT_SERIALIZE()

public:
    ScriptMapper(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ScriptMapper() override;

    // The shader of that name; a name not found is looked up once among the old names
    // of the built-in shaders ("Alpha/Diffuse" finds "Transparent/Diffuse"). Names are
    // matched exactly, case included.
    Shader* FindShader(const std::string& name) const;
    // Removes every name of the shader (instance ID 0 for null) and marks the mapper dirty.
    void RemoveShader(Shader* shader);

    NameToObjectMap<Shader>& GetShaders() { return m_Shaders; }
    NameToObjectMap<TextAsset>& GetShaderIncludes() { return m_ShaderIncludes; }

private:
    NameToObjectMap<Shader> m_Shaders;
    NameToObjectMap<TextAsset> m_ShaderIncludes;
};

// The manager of slot 4; null before the global managers are loaded.
ScriptMapper* GetScriptMapper();
// The parsed shader of that name, parsing a shader whose parse is pending; the shader's
// instance ID goes to instanceID when given (0 when none is found).
IntShader* FindParsedShader(const std::string& name, std::int32_t* instanceID);

template <class T>
T* NameToObjectMap<T>::FindByName(const std::string& name) const
{
    constexpr int kBuiltinResourceFlags = 1 | 4 | 8;
    T* found = nullptr;
    auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        T* object = it->second.Resolve();
        if (object == nullptr)
            continue;
        if (found == nullptr || (object->GetHideFlags() & kBuiltinResourceFlags) != kBuiltinResourceFlags)
            found = object;
    }
    return found;
}

template <class T>
bool NameToObjectMap<T>::Remove(std::int32_t instanceID)
{
    const std::size_t before = m_NameToObject.size();
    for (auto it = m_NameToObject.begin(); it != m_NameToObject.end();)
    {
        if (it->second.GetInstanceID() == instanceID)
            it = m_NameToObject.erase(it);
        else
            ++it;
    }
    PPtr<T> key;
    key.SetInstanceID(instanceID);
    m_ObjectToName.erase(key);
    return m_NameToObject.size() != before;
}

template <class T>
void NameToObjectMap<T>::Add(T* object, const std::string& name)
{
    if (m_ObjectToName.emplace(PPtr<T>(object), name).second)
        RebuildNameIndex();
}

template <class T>
void NameToObjectMap<T>::RebuildNameIndex()
{
    m_NameToObject.clear();
    for (const auto& [object, name] : m_ObjectToName)
        m_NameToObject.emplace(name, object);
}

template <class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_ShaderIncludes, "m_ShaderIncludes");
}
