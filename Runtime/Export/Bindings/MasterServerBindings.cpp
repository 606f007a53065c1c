// QuarnEngine.MasterServer: the master-server client's address, registration, host list
// and settings for scripts. Without the manager the getters read its defaults and the
// other calls do nothing.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Network/MasterServerInterface.h"

#include <string>
#include <vector>

namespace
{
// Follows Mono's rule for the value pointer: for a number or boolean field pass the address of a
// variable of the field's exact type, for a string or array field pass the object pointer itself.
// A name the class does not have is skipped silently, so a renamed script field stays at its
// default.
void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = mono_class_get_field_from_name(klass, name))
        mono_field_set_value(object, field, value);
}

// A script HostData of the record, its fields filled in declaration order.
MonoObject* NewHostData(MonoClass* klass, const HostDataRecord& record)
{
    // Mono allocates the object without running a constructor, so a field not set below stays zero
    // or null.
    MonoObject* data = mono_object_new(mono_domain_get(), klass);
    if (data == nullptr)
        return nullptr;
    // Copied into a ScriptBool so that the bytes Mono reads match the field's type. The number and
    // password fields below also use locals, as the record is const and its members cannot be
    // passed as a plain void pointer.
    ScriptBool useNat = ToScriptBool(record.useNat != 0);
    SetField(data, klass, "useNat", &useNat);
    SetField(data, klass, "gameType", StdStringToScriptString(record.gameType));
    SetField(data, klass, "gameName", StdStringToScriptString(record.gameName));
    std::int32_t connectedPlayers = record.connectedPlayers;
    SetField(data, klass, "connectedPlayers", &connectedPlayers);
    std::int32_t playerLimit = record.playerLimit;
    SetField(data, klass, "playerLimit", &playerLimit);
    MonoArray* addresses = NewScriptArray(mono_get_string_class(), record.IP.size());
    // If the array cannot be made, only filling it is skipped; the field is then set to null and
    // the remaining fields are still written.
    if (addresses != nullptr)
    {
        MonoString** slots = ScriptArrayElements<MonoString*>(addresses);
        for (std::size_t i = 0; i < record.IP.size(); ++i)
            slots[i] = StdStringToScriptString(record.IP[i]);
    }
    SetField(data, klass, "ip", addresses);
    std::int32_t port = record.port;
    SetField(data, klass, "port", &port);
    ScriptBool passwordProtected = ToScriptBool(record.passwordProtected);
    SetField(data, klass, "passwordProtected", &passwordProtected);
    SetField(data, klass, "comment", StdStringToScriptString(record.comment));
    return data;
}
} // namespace

namespace script_bindings
{
MonoString* MasterServer_get_ipAddress()
{
    const MasterServerInterface* master = GetMasterServerInterface();
    // The fallback is built as a std::string so that both branches of the conditional can share
    // one type.
    return StdStringToScriptString(master ? master->GetIPAddress() : std::string("0.0.0.0"));
}

void MasterServer_set_ipAddress(MonoString* value)
{
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->SetIPAddress(ScriptStringToStdString(value));
}

// The default is a constant of the class, so it is available without an instance; the update rate
// below works the same way.
std::int32_t MasterServer_get_port()
{
    const MasterServerInterface* master = GetMasterServerInterface();
    return master ? master->GetPort() : MasterServerInterface::kDefaultPort;
}

void MasterServer_set_port(std::int32_t value)
{
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->SetPort(value);
}

// Gives the script no result; the hosts the manager holds are read with MasterServer_PollHostList.
void MasterServer_RequestHostList(MonoString* gameTypeName)
{
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->QueryHostList(ScriptStringToStdString(gameTypeName));
}

// Has two kinds of nothing: null when the script class or the array is not available, and an empty
// array when there is no master-server manager or it holds no hosts. Otherwise there is one
// HostData for each record, in the same order.
MonoArray* MasterServer_PollHostList()
{
    const MonoManager* scripts = GetMonoManager();
    MonoClass* klass = scripts ? scripts->GetManagedClassCache().hostData : nullptr;
    if (klass == nullptr)
        return nullptr;
    const MasterServerInterface* master = GetMasterServerInterface();
    // A vector of its own, so its size and records stay fixed while the script objects are made.
    const std::vector<HostDataRecord> hosts = master ? master->PollHostList() : std::vector<HostDataRecord>();
    MonoArray* array = NewScriptArray(klass, hosts.size());
    if (array == nullptr)
        return nullptr;
    MonoObject** slots = ScriptArrayElements<MonoObject*>(array);
    // A HostData that could not be made leaves null in its slot, and the loop goes on with the
    // remaining hosts.
    for (std::size_t i = 0; i < hosts.size(); ++i)
        slots[i] = NewHostData(klass, hosts[i]);
    return array;
}

// The three texts are converted only when the manager exists, and are passed in the order game
// type, game name, comment. All have the same type, so the compiler would not notice a swap.
void MasterServer_RegisterHost(MonoString* gameTypeName, MonoString* gameName, MonoString* comment)
{
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->RegisterHost(ScriptStringToStdString(gameTypeName), ScriptStringToStdString(gameName),
                             ScriptStringToStdString(comment));
}

void MasterServer_UnregisterHost()
{
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->UnregisterHost();
}

void MasterServer_ClearHostList()
{
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->ClearHostList();
}

std::int32_t MasterServer_get_updateRate()
{
    const MasterServerInterface* master = GetMasterServerInterface();
    return master ? master->GetUpdateRate() : MasterServerInterface::kDefaultUpdateRate;
}

void MasterServer_set_updateRate(std::int32_t value)
{
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->SetUpdateRate(value);
}

ScriptBool MasterServer_get_dedicatedServer()
{
    const MasterServerInterface* master = GetMasterServerInterface();
    // Without the manager the && stops before the call and the answer is false.
    return ToScriptBool(master != nullptr && master->GetDedicatedServer());
}

void MasterServer_set_dedicatedServer(ScriptBool value)
{
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->SetDedicatedServer(value != 0);
}
} // namespace script_bindings
