#pragma once
// The script runtime of the data writer: started on first use from the data folder being
// written (its "quarn" runtime and the assemblies that the description's script manager
// names), it gives the tree and default values of a script component for each script
// class, as the engine's transfer writes a component holding a fresh instance.

#include "Tools/DataWriter/JsonDescription.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class MonoManager;
class MonoScript;

class WriterScriptRuntime : public ScriptComponentDefaults
{
public:
    // The folder the data goes to and the description of its files, whose "MonoManager"
    // names the assemblies (relative to the folder).
    WriterScriptRuntime(std::string dataFolder, const nlohmann::ordered_json& folderDescription);
    ~WriterScriptRuntime() override;
    WriterScriptRuntime(const WriterScriptRuntime&) = delete;
    WriterScriptRuntime& operator=(const WriterScriptRuntime&) = delete;

    bool DefaultsOfScript(const std::string& className, const std::string& assemblyIdentifier, TypeTree& tree,
                          nlohmann::ordered_json& values, std::string& error) override;

private:
    bool Start(std::string& error);
    MonoScript* ScriptOf(const std::string& className, const std::string& assemblyIdentifier, std::string& error);

    std::string m_DataFolder;
    std::vector<std::string> m_AssemblyNames;
    std::vector<std::string> m_AssemblyIdentifiers;
    bool m_MonoLoaded = false;
    bool m_StartFailed = false;
    std::string m_StartError;
    std::unique_ptr<MonoManager> m_Manager;
    std::map<std::pair<std::string, std::string>, MonoScript*> m_Scripts;
};
