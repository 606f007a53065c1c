#pragma once
// The script runtime of the data writer: started on first use from the data folder being
// written (its "quarn" runtime and the assemblies that the description's script manager
// names), it gives the tree and default values of a script component for each script
// class, as the engine's transfer writes a component holding a fresh instance. The runtime
// starts once per process; a run that writes several folders serves each one's scripts
// from a script domain of its own assemblies.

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
    WriterScriptRuntime();
    ~WriterScriptRuntime() override;
    WriterScriptRuntime(const WriterScriptRuntime&) = delete;
    WriterScriptRuntime& operator=(const WriterScriptRuntime&) = delete;

    // The folder the data goes to next and the description of its files, whose "MonoManager"
    // names the assemblies (relative to the folder). The scripts of the folder before are
    // let go; the next look-up loads this folder's in a new script domain.
    void ServeFolder(std::string dataFolder, const nlohmann::ordered_json& folderDescription);

    bool DefaultsOfScript(const std::string& className, const std::string& assemblyIdentifier, TypeTree& tree,
                          nlohmann::ordered_json& values, std::string& error) override;

private:
    bool Start(std::string& error);
    bool StartRuntime(std::string& error);
    void ReleaseScripts();
    MonoScript* ScriptOf(const std::string& className, const std::string& assemblyIdentifier, std::string& error);

    std::string m_DataFolder;
    std::vector<std::string> m_AssemblyNames;
    std::vector<std::string> m_AssemblyIdentifiers;
    bool m_MonoLoaded = false;
    // A runtime that failed to start does not start again in this process.
    bool m_RuntimeFailed = false;
    bool m_StartFailed = false;
    std::string m_StartError;
    std::unique_ptr<MonoManager> m_Manager;
    std::map<std::pair<std::string, std::string>, MonoScript*> m_Scripts;
};
