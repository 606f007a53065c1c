#pragma once
// Shader property names turned into small integer identifiers, so that materials and
// property sheets compare integers instead of strings. The engine's own names hold the
// first identifiers, in their declaration order, whoever asks first.

#include <span>

class FastPropertyName
{
public:
    // Looks the name up, giving a new name the next identifier. Usable from static
    // initialisation.
    explicit FastPropertyName(const char* name);

    int GetIndex() const { return index; }
    const char* GetName() const;

    int index;
};

// The engine's property name declarations in declaration order (names may repeat).
std::span<const char* const> GetStaticShaderPropertyDeclarations();
// The number of distinct names with an identifier so far.
int GetShaderPropertyNameCount();
