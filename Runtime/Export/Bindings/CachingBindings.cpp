// QuarnEngine.Caching: the download cache's one manager as scripts see it. Sizes cross as
// 32-bit numbers, clamped.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/CachingScriptTypes.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Saturates instead of wrapping: 3221225472 bytes (3 GiB) reaches the script as 2147483647, where
// a plain cast would give -1073741824.
std::int32_t ClampToScript(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// The managed CacheIndex must have the mirror's layout before arrays of it are filled.
bool CacheIndexLayoutMatches(MonoClass* cacheIndex)
{
    // The static initializer runs once, so the first class passed decides the answer for the whole
    // process. Later calls return the stored result, and a mismatch is logged once rather than on
    // each read of the index.
    static const bool matches = [cacheIndex] {
        std::string difference;
        if (CheckManagedStructLayout(cacheIndex, kScriptCacheIndexFields, sizeof(ScriptCacheIndex), difference))
            return true;
        ErrorString("QuarnEngine.CacheIndex does not have the layout the engine fills: " + difference);
        return false;
    }();
    return matches;
}
} // namespace

namespace script_bindings
{
ScriptBool Caching_CleanCache()
{
    return ToScriptBool(GetCachingManager().CleanCache());
}

ScriptBool Caching_CleanNamedCache(MonoString* name)
{
    const std::string text = ScriptStringToStdString(name);
    return ToScriptBool(GetCachingManager().DeleteCacheFolder(text));
}

ScriptBool Caching_DeleteFromCache(MonoString* url)
{
    const std::string text = ScriptStringToStdString(url);
    return ToScriptBool(GetCachingManager().DeleteFolder(text));
}

// Builds a managed array of cache records from the manager's list. The vector stays alive
// throughout, so failures return null instead of raising, which would skip its destructor.
MonoArray* Caching_get_index()
{
    std::vector<CacheIndex> index;
    GetCachingManager().CleanupExpired(&index, true);
    MonoClass* cacheIndex = CachedManagedClass(&ManagedClassCache::cacheIndex);
    // The layout is checked before anything is allocated, because the loop below writes through
    // the native mirror struct straight into the managed array's memory.
    if (cacheIndex == nullptr || !CacheIndexLayoutMatches(cacheIndex))
        return nullptr;
    MonoArray* array = NewScriptArray(cacheIndex, index.size());
    if (array == nullptr)
        return nullptr;
    ScriptCacheIndex* records = ScriptArrayElements<ScriptCacheIndex>(array);
    for (std::size_t i = 0; i < index.size(); ++i)
    {
        // The managed string reference goes directly into the record's first field.
        records[i].name = StdStringToScriptString(index[i].name);
        // Sizes saturate, so an entry above 2147483647 bytes reports exactly that number.
        records[i].bytesUsed = ClampToScript(index[i].bytesUsed);
        // Unlike the sizes, the time keeps its low 32 bits instead of being clamped: 3000000000
        // arrives as -1294967296, and a script that reads the field as unsigned gets the original
        // number back.
        records[i].expires = std::int32_t(std::uint32_t(index[i].expires));
    }
    return array;
}

std::int32_t Caching_get_spaceAvailable()
{
    // A 64-bit amount may exceed what the script's integer holds, so a result of 2147483647 means
    // that much or more.
    return ClampToScript(GetCachingManager().GetSpaceAvailable());
}

std::int32_t Caching_get_spaceUsed()
{
    return ClampToScript(GetCachingManager().GetSpaceUsed());
}

std::int32_t Caching_get_expirationDelay()
{
    return GetCachingManager().GetExpirationDelay();
}

void Caching_set_expirationDelay(std::int32_t value)
{
    GetCachingManager().SetExpiration(value);
}

ScriptBool Caching_get_enabled()
{
    return ToScriptBool(GetCachingManager().IsEnabled());
}

void Caching_set_enabled(ScriptBool value)
{
    GetCachingManager().SetEnabled(value != 0);
}
} // namespace script_bindings
