#include "Runtime/BaseClasses/ShaderKeywords.h"

#include <map>
#include <string>

namespace
{
constexpr const char* kStaticShaderKeywords[] = {
    // Light types of the pixel-light passes.
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "POINT_NOATT",
    // Shadow modes of the forward render loop.
    "SHADOWS_OFF", "SHADOWS_NATIVE", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_PCF4",
};

struct KeywordTable
{
    std::map<std::string, int> indexes;

    int Lookup(const char* name)
    {
        auto found = indexes.find(name);
        if (found != indexes.end())
            return found->second;
        const int next = static_cast<int>(indexes.size());
        if (next >= kMaxShaderKeywords)
            return -1;
        indexes.emplace(name, next);
        return next;
    }
};

// Built on first use; the engine's keywords are entered first.
KeywordTable& GetKeywordTable()
{
    static KeywordTable* table = [] {
        KeywordTable* made = new KeywordTable();
        for (const char* name : kStaticShaderKeywords)
            made->Lookup(name);
        return made;
    }();
    return *table;
}
} // namespace

int GetShaderKeywordIndex(const char* name)
{
    return GetKeywordTable().Lookup(name);
}

std::span<const char* const> GetStaticShaderKeywords()
{
    return kStaticShaderKeywords;
}
