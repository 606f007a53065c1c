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
        // The last bit is shared by every name beyond the first 63.
        if (next >= kMaxShaderKeywords - 1)
            return kMaxShaderKeywords - 1;
        indexes.emplace(name, next);
        return next;
    }
};

KeywordTable* gKeywordTable = nullptr;
std::uint64_t gEnabledKeywords = 0;

bool IsKeywordIndex(int index)
{
    return index >= 0 && index < kMaxShaderKeywords;
}

// Built on first use and again after the clean-up; the engine's keywords are entered first.
KeywordTable& GetKeywordTable()
{
    if (gKeywordTable == nullptr)
    {
        gKeywordTable = new KeywordTable();
        for (const char* name : kStaticShaderKeywords)
            gKeywordTable->Lookup(name);
    }
    return *gKeywordTable;
}
} // namespace

int GetShaderKeywordIndex(const char* name)
{
    return GetKeywordTable().Lookup(name);
}

void CleanupShaderKeywords()
{
    delete gKeywordTable;
    gKeywordTable = nullptr;
    gEnabledKeywords = 0;
}

void EnableShaderKeyword(int index)
{
    if (IsKeywordIndex(index))
        gEnabledKeywords |= std::uint64_t{1} << index;
}

void DisableShaderKeyword(int index)
{
    if (IsKeywordIndex(index))
        gEnabledKeywords &= ~(std::uint64_t{1} << index);
}

std::uint64_t GetEnabledShaderKeywords()
{
    return gEnabledKeywords;
}

std::span<const char* const> GetStaticShaderKeywords()
{
    return kStaticShaderKeywords;
}
