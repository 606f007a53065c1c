/*
 * Keeps shader values in maps keyed by property id and registers itself through
 * SetShaderStateInterface for as long as it lives. The setters turn a name into an id with the
 * same GetPropertyID the interface exposes, so either side may mention a name first. GetTexEnv
 * hands out a texture as an opaque TexEnv pointer, and ApplyTexture turns it back, binds it on the
 * current device and records the key.
 */
#pragma once
// The shader system as the OpenGL tests see it: property names get ids in order of
// first use, values are set by the test, texture environments stand for texture names
// made with raw OpenGL, and error reports are recorded.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderStateInterface.h"

#include <map>
#include <string>
#include <vector>

class TestShaderState : public ShaderStateInterface
{
public:
    TestShaderState() { SetShaderStateInterface(this); }
    ~TestShaderState() override { SetShaderStateInterface(nullptr); }
    // The registered pointer is this object's address, and a copy's destructor would unregister it
    // early.
    TestShaderState(const TestShaderState&) = delete;
    TestShaderState& operator=(const TestShaderState&) = delete;

    int GetPropertyID(const char* name) override
    {
        // The size is read before the insertion, so the first name gets 100 and the next 101;
        // emplace leaves a known name's id alone.
        const auto entry = m_IDs.emplace(name, static_cast<int>(m_IDs.size()) + 100);
        return entry.first->second;
    }
    float GetFloat(int id) override { return m_Vectors[id].x; }
    Vector4f GetVector(int id) override { return m_Vectors[id]; }
    Matrix4x4f GetMatrix(int id) override { return m_Matrices[id]; }
    TexEnv* GetTexEnv(int id) override
    {
        const auto found = m_Textures.find(id);
        // The pointer is really a BoundTexture inside the map, whose nodes don't move, so later
        // SetTexture calls leave it valid. Only ApplyTexture may look through it.
        return found != m_Textures.end() ? reinterpret_cast<TexEnv*>(&found->second) : nullptr;
    }
    TexEnv* ResolveTexEnv(const TextureStage&) override { return nullptr; }
    void ApplyTexture(TexEnv& environment, int unit, int key) override
    {
        const BoundTexture& texture = reinterpret_cast<const BoundTexture&>(environment);
        GetGfxDevice().SetTexture(unit, texture.name, texture.dimension, false);
        appliedKeys.push_back(key);
    }
    bool CheckTexEnvLightTexture(const TextureStage&) override { return true; }
    void ReportVexilError(const char* message) override { errors.emplace_back(message); }

    void SetVector(const char* name, Vector4f value) { m_Vectors[GetPropertyID(name)] = value; }
    void SetMatrix(const char* name, const Matrix4x4f& value) { m_Matrices[GetPropertyID(name)] = value; }
    void SetTexture(const char* name, unsigned int textureName, int dimension)
    {
        m_Textures[GetPropertyID(name)] = {static_cast<int>(textureName), dimension};
    }

    std::vector<std::string> errors;
    std::vector<int> appliedKeys;

private:
    struct BoundTexture
    {
        int name;
        int dimension;
    };
    std::map<std::string, int> m_IDs;
    std::map<int, Vector4f> m_Vectors;
    std::map<int, Matrix4x4f> m_Matrices;
    std::map<int, BoundTexture> m_Textures;
};
