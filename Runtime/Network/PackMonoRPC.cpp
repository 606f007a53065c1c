/*
 * Turns script RPC arguments into bits and back, and calls the matching script methods. Both
 * directions take the parameter list from the method's own declaration, map each class to a kind
 * and go through one packer, so no type information is sent and both peers need the same
 * declaration. Sending packs with the first script that has the method and checks the others;
 * receiving offers the same bits to one script after another until a call succeeds. A separate
 * locked list collects the RPC names that scripts announce.
 */
#include "Runtime/Network/PackMonoRPC.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkScriptTypes.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/StringCompressor.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{
// Null while there is no script manager. Callers test for it and give up, since no class can be
// recognized without the cache.
const ManagedClassCache* ClassCache()
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? &manager->GetManagedClassCache() : nullptr;
}

MonoClass* BooleanClass()
{
    return mono_class_from_name(mono_get_corlib(), "System", "Boolean");
}

// The class of byte[] in the current domain: the class of an empty byte array.
MonoClass* ByteArrayClass(const ManagedClassCache& cache)
{
    MonoArray* empty = cache.systemByte != nullptr ? NewScriptArray(cache.systemByte, 0) : nullptr;
    return empty != nullptr ? mono_object_get_class(reinterpret_cast<MonoObject*>(empty)) : nullptr;
}

// The parameter kinds of the classes the class cache holds.
struct KindOfCachedClass
{
    // A pointer to member names the slot, not its value, so the table can be a constant while the
    // classes are read from the cache at the time of the call.
    MonoClass* ManagedClassCache::*slot;
    RPCParameterKind kind;
};
// Boolean and byte[] are missing here because their classes are looked up separately and passed
// through KindOf's own tests.
constexpr KindOfCachedClass kKindsOfCachedClasses[] = {
    {&ManagedClassCache::systemInt32, kRPCParameterInt},
    {&ManagedClassCache::systemSingle, kRPCParameterFloat},
    {&ManagedClassCache::systemString, kRPCParameterString},
    {&ManagedClassCache::networkPlayer, kRPCParameterNetworkPlayer},
    {&ManagedClassCache::networkViewID, kRPCParameterNetworkViewID},
    {&ManagedClassCache::vector3, kRPCParameterVector3},
    {&ManagedClassCache::quaternion, kRPCParameterQuaternion},
    {&ManagedClassCache::networkMessageInfo, kRPCParameterMessageInfo},
};

// Classes are compared by identity, so an enum or a derived class does not count as its underlying
// or base type and comes out unsupported.
RPCParameterKind KindOf(MonoClass* klass, const ManagedClassCache& cache, MonoClass* byteArray)
{
    // This test must come first: an unfilled cache slot or a missing byte array class is null as
    // well and would match a null class.
    if (klass == nullptr)
        return kRPCParameterUnsupported;
    if (klass == BooleanClass())
        return kRPCParameterBool;
    if (klass == byteArray)
        return kRPCParameterByteArray;
    for (const KindOfCachedClass& entry : kKindsOfCachedClasses)
        if (klass == cache.*entry.slot)
            return entry.kind;
    return kRPCParameterUnsupported;
}

// The declared parameter classes of the method, in order.
std::vector<MonoClass*> ParameterClasses(MonoMethod* method)
{
    std::vector<MonoClass*> classes;
    MonoMethodSignature* signature = mono_method_signature(method);
    // Mono keeps its place in this iterator. It must start as null, and a null type marks the end.
    void* iterator = nullptr;
    while (MonoType* type = mono_signature_get_params(signature, &iterator))
        classes.push_back(mono_class_from_mono_type(type));
    return classes;
}

// The bytes a value of a plain kind takes in managed memory; 0 for strings, byte arrays and
// kinds that are not sent.
size_t PlainValueSize(RPCParameterKind kind)
{
    // These sizes must equal what SerializePlainValue copies for the same kind, because
    // UnpackArgument allocates by one and fills by the other. A network player is held as a single
    // 32-bit integer.
    switch (kind)
    {
    case kRPCParameterBool:
        return 1;
    case kRPCParameterInt:
    case kRPCParameterNetworkPlayer:
    case kRPCParameterFloat:
        return 4;
    case kRPCParameterNetworkViewID:
        return sizeof(NetworkViewID);
    case kRPCParameterVector3:
        return sizeof(Vector3f);
    case kRPCParameterQuaternion:
        return sizeof(Quaternionf);
    default:
        // UnpackArgument takes 0 as a refusal, so a new plain kind needs an entry here as well as
        // in SerializePlainValue.
        return 0;
    }
}

// Works on a local copy, so `memory` need not be aligned for T. The value is copied back only when
// reading, which leaves a sender's boxed argument untouched. The float kinds pass a tolerance of
// zero, the others none.
template <class T, class... Tolerance>
void SerializeInPlace(NetworkStatePacker& packer, void* memory, Tolerance... tolerance)
{
    T value;
    std::memcpy(static_cast<void*>(&value), memory, sizeof(T));
    packer.Serialize(value, tolerance...);
    if (packer.IsReading())
        std::memcpy(memory, static_cast<const void*>(&value), sizeof(T));
}

// Packs, or unpacks into, a value of a plain kind held in managed layout at `memory`: one
// routine for both directions, as the packer is.
void SerializePlainValue(NetworkStatePacker& packer, RPCParameterKind kind, void* memory)
{
    switch (kind)
    {
    case kRPCParameterBool:
    {
        // A script bool is one byte. Any nonzero byte counts as true when sending, and reading
        // stores exactly 1 or 0.
        uint8_t& stored = *static_cast<uint8_t*>(memory);
        bool value = stored != 0;
        packer.Serialize(value);
        if (packer.IsReading())
            stored = value ? 1 : 0;
        break;
    }
    case kRPCParameterInt:
    case kRPCParameterNetworkPlayer:
        SerializeInPlace<int32_t>(packer, memory);
        break;
    case kRPCParameterFloat:
        SerializeInPlace<float>(packer, memory, 0.0f);
        break;
    case kRPCParameterNetworkViewID:
        SerializeInPlace<NetworkViewID>(packer, memory);
        break;
    case kRPCParameterVector3:
        SerializeInPlace<Vector3f>(packer, memory, 0.0f);
        break;
    case kRPCParameterQuaternion:
        SerializeInPlace<Quaternionf>(packer, memory, 0.0f);
        break;
    default:
        break;
    }
}

// Packs one argument of a supported kind (its runtime class checked already).
void PackArgument(NetworkStatePacker& packer, RPCParameterKind kind, MonoObject* argument)
{
    // Strings and byte arrays are objects used as they are. The remaining kinds arrive boxed, and
    // unboxing gives the address of the raw value that SerializePlainValue expects.
    if (kind == kRPCParameterString)
    {
        std::string text = ScriptStringToStdString(reinterpret_cast<MonoString*>(argument));
        if (text.size() > StringCompressor::kDefaultMaxCharacters - 1)
            ErrorString("Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        packer.Serialize(text);
    }
    else if (kind == kRPCParameterByteArray)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(argument);
        int32_t length = ScriptArrayCount(array);
        // The length goes ahead of the bytes so that the receiver can test it before it allocates.
        // An empty array is sent as length 0.
        packer.Serialize(length);
        packer.SerializeBytes(ScriptArrayElements<uint8_t>(array), size_t(length));
    }
    else
        SerializePlainValue(packer, kind, mono_object_unbox(argument));
}

// The values of one arriving call, kept in blocks of 1024 bytes that live as long as the call.
class RPCArgumentBlocks
{
public:
    static constexpr size_t kBlockSize = 1024;

    void* Allocate(size_t size)
    {
        // Rounded up to a multiple of 16 so that the next value starts aligned: 4 and 12 bytes
        // both take 16, which lets 64 such values share a block.
        size = (size + 15) & ~size_t(15);
        if (m_Blocks.empty() || m_Used + size > kBlockSize)
        {
            // Growing the vector moves only the owning pointers, not the blocks, so addresses
            // given out earlier stay valid until the call ends.
            m_Blocks.push_back(std::make_unique<std::max_align_t[]>(kBlockSize / sizeof(std::max_align_t)));
            m_Used = 0;
        }
        void* at = reinterpret_cast<uint8_t*>(m_Blocks.back().get()) + m_Used;
        m_Used += size;
        return at;
    }
    template <class T>
    T* New(const T& value)
    {
        // Allocate cannot split a value across blocks, so a type larger than one block is refused
        // at compile time.
        static_assert(sizeof(T) <= kBlockSize);
        T* at = static_cast<T*>(Allocate(sizeof(T)));
        std::memcpy(static_cast<void*>(at), static_cast<const void*>(&value), sizeof(T));
        return at;
    }

private:
    std::vector<std::unique_ptr<std::max_align_t[]>> m_Blocks;
    // Counts the bytes taken in the last block only; space left at the end of earlier blocks is
    // not used again.
    size_t m_Used = 0;
};

// Reads one parameter into the blocks (or a new managed object); null when the kind is not
// supported or the stream ran out.
void* UnpackArgument(NetworkStatePacker& packer, BitStream& stream, RPCParameterKind kind, RPCArgumentBlocks& blocks,
                     const ManagedClassCache& cache)
{
    if (kind == kRPCParameterString)
    {
        std::string text;
        packer.Serialize(text);
        // A failed read gives null rather than an empty string, because an empty string is a valid
        // argument.
        return packer.IsOk() ? StdStringToScriptString(text) : nullptr;
    }
    if (kind == kRPCParameterByteArray)
    {
        int32_t length = 0;
        // With 10 bytes left in the stream, a length of 11 is refused, as is a negative one, which
        // would turn into a huge size when converted.
        packer.Serialize(length);
        // The length is checked against the bytes left before the array is made.
        if (!packer.IsOk() || length < 0 || size_t(length) > stream.GetNumberOfUnreadBits() / 8)
            return nullptr;
        MonoArray* array = NewScriptArray(cache.systemByte, size_t(length));
        if (array == nullptr)
            return nullptr;
        packer.SerializeBytes(ScriptArrayElements<uint8_t>(array), size_t(length));
        return array;
    }
    // Message info also has size 0 and would fail here; UnpackAndInvokeRPC fills that kind in
    // before it gets this far.
    const size_t size = PlainValueSize(kind);
    if (size == 0)
        return nullptr;
    void* value = blocks.Allocate(size);
    // Cleared first because SerializePlainValue copies the old contents before it reads. The
    // address is returned even if the read fails, so the caller must ask the packer too.
    std::memset(value, 0, size);
    SerializePlainValue(packer, kind, value);
    return value;
}

// Scripts may be loaded on the loading thread: the names are guarded, and each manager
// registers the new ones with its peer on the main thread.
std::mutex& ScriptRPCNamesMutex()
{
    // Created on first use, so the lock exists even when a static initializer elsewhere registers
    // a name early. The list below is built the same way.
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& ScriptRPCNames()
{
    // Names are only appended, so a position in the list keeps its meaning and a reader can ask
    // for everything after the ones it has.
    static std::vector<std::string> names;
    return names;
}
} // namespace

// Gives 1 with the method set, 0 when the script simply has no such method, and -1 after logging a
// problem. The walk over an object's scripts passes over 0 but ends on -1.
int FindRPCMethod(Component& script, const char* name, MonoMethod*& method)
{
    method = nullptr;
    if (!script.IsDerivedFrom(MonoBehaviour::kClassID))
    {
        ErrorStringObject("RPC call failed because the observed object is not a script.", &script);
        return -1;
    }
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(script);
    const ScriptMethodMap* methods = behaviour.GetMethodMap();
    // Without a method map the iterator is only a placeholder; the test below checks the map first
    // and so does not compare it.
    const auto found = methods != nullptr ? methods->find(name) : ScriptMethodMap::const_iterator();
    if (methods != nullptr && found != methods->end())
    {
        const ManagedClassCache* cache = ClassCache();
        if (cache != nullptr && MethodHasAttribute(found->second, cache->rpc))
        {
            method = found->second;
            return 1;
        }
        // A method of the right name without the attribute is an error, not a miss: remote peers
        // may call only the methods a script has marked.
        ErrorStringObject(FormatString("RPC call failed because the function '%s' in '%s' does not have the RPC "
                                       "attribute. You need to add the RPC attribute in front of the function "
                                       "declaration",
                                       name, behaviour.GetScriptClassName().c_str()),
                          &script);
        return -1;
    }
    // This comes after the lookup, so a script whose method was found is not reported here.
    // Without an instance a missing method proves nothing, hence -1 and not 0.
    if (behaviour.GetInstance() == nullptr)
    {
        ErrorStringObject(
            FormatString("RPC call failed because the script couldn't be loaded. The function was '%s'.", name),
            &script);
        return -1;
    }
    return 0;
}

// With `write` false the same checks run but nothing reaches the stream. On failure the stream may
// already hold the earlier arguments, so the caller has to drop it.
bool PackRPCParameters(MonoMethod* method, BitStream& stream, MonoArray* arguments, bool write)
{
    const ManagedClassCache* cache = ClassCache();
    if (cache == nullptr)
        return false;
    const char* methodName = mono_method_get_name(method);
    const std::vector<MonoClass*> declared = ParameterClasses(method);
    const int supplied = ScriptArrayCount(arguments);
    const int count = int(declared.size());
    // One argument fewer is let through because a trailing message info is not supplied by the
    // sender. For three declared parameters, two or three arguments pass here and the loop settles
    // which is right.
    if (supplied != count && supplied != count - 1)
    {
        ErrorString(FormatString("Sending RPC '%s' failed because the number of supplied parameters doesn't match the "
                                 "rpc declaration. Expected %d but got %d parameters.",
                                 methodName, count, supplied));
        return false;
    }
    MonoClass* byteArray = ByteArrayClass(*cache);
    MonoObject** values = supplied > 0 ? ScriptArrayElements<MonoObject*>(arguments) : nullptr;
    NetworkStatePacker packer(stream, false);
    for (int i = 0; i < count; ++i)
    {
        const RPCParameterKind kind = KindOf(declared[size_t(i)], *cache, byteArray);
        // With three declared and two supplied, this is reached at index 2, after both arguments
        // were checked and packed.
        if (i == supplied)
        {
            // The arguments are used up: only a trailing message info may be left, filled on receipt.
            if (kind == kRPCParameterMessageInfo)
                return true;
            ErrorString(FormatString("Sending RPC '%s' failed because the number of supplied parameters doesn't "
                                     "match the RPC declaration. Expected %d but got %d parameters.",
                                     methodName, count, supplied));
            return false;
        }
        MonoObject* argument = values[i];
        if (argument == nullptr)
        {
            ErrorString(FormatString("Sending RPC failed because '%s' parameter %d was null", methodName, i));
            return false;
        }
        MonoClass* given = mono_object_get_class(argument);
        // The classes must be identical, with no conversion: an int given for a float parameter is
        // refused, since the receiver would read those bits as a float.
        if (given != declared[size_t(i)])
        {
            ErrorString(FormatString("Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. "
                                     "Expected '%s' but got '%s'",
                                     methodName, i, mono_class_get_name(declared[size_t(i)]),
                                     mono_class_get_name(given)));
            return false;
        }
        // A message info that the sender supplies itself is refused too; the receiving peer fills
        // in the sender and the time.
        if (kind == kRPCParameterUnsupported || kind == kRPCParameterMessageInfo)
        {
            ErrorString(FormatString("Sending RPC failed because '%s' parameter %d (%s) is not supported.", methodName,
                                     i, mono_class_get_name(given)));
            return false;
        }
        if (write)
            PackArgument(packer, kind, argument);
    }
    return packer.IsOk();
}

namespace
{
// Walks the object's scripts that have the RPC method, in component order, until `visit`
// returns true: -1 when a script cannot take part (logged), else how many were visited.
template <class Visit>
int VisitRPCMethods(GameObject& object, const char* name, Visit visit)
{
    // Counts the scripts handed to `visit`, whether or not their call worked, so 0 means that no
    // script has the method.
    int visited = 0;
    for (int i = 0; i < object.GetComponentCount(); ++i)
    {
        Component* component = object.GetComponentAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(MonoBehaviour::kClassID))
            continue;
        MonoMethod* method = nullptr;
        const int result = FindRPCMethod(*component, name, method);
        // The result is -1 even if earlier scripts were visited. When sending, one unusable script
        // therefore refuses the call for the whole object; when receiving, scripts after the one
        // that took the call are not examined.
        if (result < 0)
            return -1;
        if (result == 0)
            continue;
        ++visited;
        if (visit(static_cast<MonoBehaviour&>(*component), method))
            break;
    }
    return visited;
}
} // namespace

bool PackRPCForGameObject(GameObject& object, const char* name, BitStream& stream, MonoArray* arguments)
{
    bool packed = true;
    bool first = true;
    // The first script's signature packs the call; later ones are only checked.
    const int visited = VisitRPCMethods(object, name, [&](MonoBehaviour&, MonoMethod* method) {
        // A spare stream for the later scripts. They run with `write` false, so the packet holds
        // one set of parameters however many scripts have the method.
        BitStream checked;
        packed = PackRPCParameters(method, first ? stream : checked, arguments, first);
        first = false;
        // Returning true ends the walk, so the first script that rejects the arguments decides the
        // result and only its error is logged.
        return !packed;
    });
    // A result of -1 has been logged by FindRPCMethod, so only 0 needs a message here.
    if (visited == 0)
        ErrorString(FormatString("RPC call failed because the function '%s' does not exist in the any script attached "
                                 "to'%s'",
                                 name, object.GetName()));
    return visited > 0 && packed;
}

// Reads from the stream's current position, so the caller must place it at the first parameter.
// False means the method did not complete, and the caller may then try another script.
bool UnpackAndInvokeRPC(MonoBehaviour& script, MonoMethod* method, BitStream& stream, const SystemAddress& sender,
                        uint32_t timestamp, const NetworkViewID& viewID)
{
    const ManagedClassCache* cache = ClassCache();
    MonoObject* instance = script.GetInstance();
    if (cache == nullptr || instance == nullptr)
        return false;
    const std::vector<MonoClass*> declared = ParameterClasses(method);
    MonoClass* byteArray = ByteArrayClass(*cache);
    // Must stay alive until the method has been invoked, because `arguments` points into these
    // blocks.
    RPCArgumentBlocks blocks;
    // One slot for each declared parameter. Mono expects the address of the raw data for a value
    // type and the object itself for a string or array, which is what UnpackArgument returns.
    std::vector<void*> arguments(declared.size(), nullptr);
    NetworkStatePacker packer(stream, true);
    bool supported = true;
    for (size_t i = 0; i < declared.size() && supported; ++i)
    {
        const RPCParameterKind kind = KindOf(declared[i], *cache, byteArray);
        if (kind == kRPCParameterMessageInfo)
        {
            // Message info is accepted only as the last parameter, matching the sender, which may
            // leave out only the last one. The layout is checked because the script gets this
            // structure as raw memory.
            if (i + 1 != declared.size() || !ScriptMessageInfoLayoutMatches(cache->networkMessageInfo))
            {
                supported = false;
                break;
            }
            const NetworkManager* manager = GetNetworkManager();
            // The timestamp arrives in milliseconds and scripts get seconds: 2500 becomes 2.5. The
            // sender is -1 when there is no manager to look it up.
            ScriptNetworkMessageInfo info = {timestamp / 1000.0,
                                             {manager != nullptr ? manager->GetPlayerIDFromAddress(sender) : -1},
                                             viewID};
            arguments[i] = blocks.New(info);
            continue;
        }
        arguments[i] = UnpackArgument(packer, stream, kind, blocks, *cache);
        // Both tests are needed: a plain value has an address even after a failed read, and an
        // unsupported kind gives null while the packer is still fine.
        supported = arguments[i] != nullptr && packer.IsOk();
    }
    // The parameters are all read before the method runs, so a mismatch never leaves a script
    // called with half of its arguments.
    if (!supported)
    {
        ErrorStringObject(FormatString("Failed to invoke arriving RPC method because the parameters didn't match the "
                                       "function declaration. '%s' of '%s'.",
                                       mono_method_get_name(method), script.GetScriptClassName().c_str()),
                          &script);
        return false;
    }
    // With this pointer passed in, Mono hands a script's exception back here instead of letting it
    // escape through native code.
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, instance, arguments.data(), &exception);
    if (exception != nullptr)
    {
        LogScriptExceptionForObject(&script, exception);
        return false;
    }
    // Reached only after a call without an exception, so `result` is what the method returned. The
    // script gets it together with the method to deal with a returned enumerator.
    script.RunReturnedEnumerator(method, result);
    return true;
}

void InvokeRPCOnGameObject(GameObject& object, const char* name, BitStream& stream, size_t parametersOffset,
                           const SystemAddress& sender, const NetworkViewID& viewID, uint32_t timestamp)
{
    // The first call that succeeds takes it; a failed one passes it to the next script.
    const int visited = VisitRPCMethods(object, name, [&](MonoBehaviour& script, MonoMethod* method) {
        // An earlier script may have consumed part of the parameters before failing, so each
        // attempt starts from the beginning and skips the header again.
        stream.ResetReadPointer();
        stream.IgnoreBits(parametersOffset);
        return UnpackAndInvokeRPC(script, method, stream, sender, timestamp, viewID);
    });
    // Failed calls count as visited and have their own messages, so this one appears only when no
    // script has the method.
    if (visited == 0)
        ErrorString(FormatString("RPC call failed because the function '%s' does not exist in any script attached "
                                 "to'%s'",
                                 name, object.GetName()));
}

// May be called from the loading thread. A name shared by several scripts is stored once, at the
// position where it was first announced.
void RegisterScriptRPCName(const char* name)
{
    std::lock_guard<std::mutex> lock(ScriptRPCNamesMutex());
    std::vector<std::string>& names = ScriptRPCNames();
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.emplace_back(name);
}

// Returns copies, so the caller can use them after the lock is released. With three names stored,
// `from` 2 gives the third one, and 3 or more gives an empty list because the start is capped at
// the size.
std::vector<std::string> GetScriptRPCNames(size_t from)
{
    std::lock_guard<std::mutex> lock(ScriptRPCNamesMutex());
    const std::vector<std::string>& names = ScriptRPCNames();
    return std::vector<std::string>(names.begin() + std::ptrdiff_t(std::min(from, names.size())), names.end());
}

// From this call on, the hook passes announced names to RegisterScriptRPCName. The constant below
// makes the call during static initialization, before main runs when this code is linked into the
// program itself.
void InstallRPCNameHook()
{
    SetRPCNameHook(&RegisterScriptRPCName);
}

namespace
{
// Scripts loaded from here on announce their RPC names to the multiplayer code.
[[maybe_unused]] const bool kRPCNameHookInstalled = (InstallRPCNameHook(), true);
} // namespace
