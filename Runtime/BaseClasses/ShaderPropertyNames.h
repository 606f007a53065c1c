#pragma once
// Shader property names turned into small integer identifiers, so that materials and
// property sheets compare integers instead of strings. The engine's own names hold the
// first identifiers, in their declaration order, whoever asks first. The table lives for
// the process: static names throughout the engine keep their identifiers that long, so a
// name's identifier never changes, not even across a shutdown and a new start.

#include <span>

class FastPropertyName
{
public:
    // Not initialised: -1.
    FastPropertyName() = default;
    // Init(name). Usable from static initialisation.
    explicit FastPropertyName(const char* name);

    // Looks the name up (an exact, case-sensitive comparison), giving a new name the next
    // identifier. Safe from any thread.
    void Init(const char* name);

    int GetIndex() const { return index; }
    // The registered name; "<noninit>" for -1 and for any identifier no name has. For
    // messages and serialization, not for per-frame use.
    const char* GetName() const;
    static const char* GetName(int id);

    bool operator==(const FastPropertyName&) const = default;

    int index = -1;
};

// The engine's property name declarations in declaration order (names may repeat).
std::span<const char* const> GetStaticShaderPropertyDeclarations();
// The number of distinct names with an identifier so far.
int GetShaderPropertyNameCount();
