#pragma once
// Binding of clip curves to what they animate. Every distinct curve identifier (path,
// class, attribute, script) of the clips of a component gets one dense binding index and
// is resolved once to a target: a transform's local rotation, position or scale, a float
// or bool field of a component, or a material property through a renderer. Each state
// then holds, per binding index, the curve of its own clip that feeds that binding.

#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class AnimationClip;
class AnimationState;
class Component;
class Object;
class Transform;

enum BoundCurveType : std::uint32_t
{
    kBindNone = 0,
    kBindFloat = 1,
    kBindTransformRotation = 2,
    kBindTransformPosition = 3,
    kBindTransformScale = 4,
    kBindBool = 5,
    kBindMaterialFloat = 6,
    kBindMaterialColor = 7,
    kBindMaterialTextureRotation = 8,
    kBindMaterialScaleOffset = 9,
};

// The binding type word: the type in bits 0-3; for material bindings the property ID in
// bits 4-27 and the component in bits 28-31.
inline std::uint32_t BindingTypeOf(std::uint32_t word)
{
    return word & 0xFu;
}
inline int MaterialPropertyOf(std::uint32_t word)
{
    return static_cast<int>((word >> 4) & 0xFFFFFFu);
}
inline int MaterialComponentOf(std::uint32_t word)
{
    return static_cast<int>(word >> 28);
}
inline bool IsTransformBinding(std::uint32_t word)
{
    const std::uint32_t type = BindingTypeOf(word);
    return type >= kBindTransformRotation && type <= kBindTransformScale;
}
inline bool IsMaterialBinding(std::uint32_t word)
{
    const std::uint32_t type = BindingTypeOf(word);
    return type >= kBindMaterialFloat && type <= kBindMaterialScaleOffset;
}

// Identifies one animated value. Equal when hash, class, path, attribute and script are.
struct CurveID
{
    const char* path = "";
    int classID = -1;
    const char* attribute = "";
    const Object* script = nullptr;
    std::uint32_t hash = 0;

    bool operator==(const CurveID& other) const;
};

struct CurveIDHasher
{
    std::size_t operator()(const CurveID& id) const { return id.hash; }
};

// The ELF (PJW) hash of the bytes, each taken as a signed character.
std::uint32_t ElfHash(const char* text);
// h(path) ^ h(attribute) ^ class; below 2 becomes 2 (0 means "not computed" in records).
std::uint32_t ComputeCurveHash(const char* path, const char* attribute, int classID);

typedef std::unordered_map<CurveID, int, CurveIDHasher> CurveBindingMap;

struct BoundCurve
{
    // Address written; for material bindings the index of the BoundMaterial.
    void* target = nullptr;
    std::uint32_t type = kBindNone;
    std::uint32_t stateMask = 0;
    // Owner of the target: told after writes, watched for destruction.
    Object* component = nullptr;
};

struct BoundMaterial
{
    int materialIndex = 0;
    Object* renderer = nullptr;
};

struct AnimationBindings
{
    std::vector<BoundCurve> curves;
    std::vector<BoundMaterial> materials;
    // The topmost transforms with bound curves, told once per sample.
    std::vector<Transform*> animatedTransforms;
    // 1 position, 2 rotation, 8 scale.
    int animatedMask = 0;
};

// A material attribute parsed: "[n]." slot prefix, property name, and for vector-like
// properties the component letter.
struct MaterialBinding
{
    int materialIndex = 0;
    std::string property;
    std::uint32_t type = kBindNone;
    int component = 0;
};
// False when the attribute selects nothing bindable: an unknown component letter, a
// "[n]" slot without "." or one whose number does not fit.
bool ParseMaterialAttribute(const char* attribute, MaterialBinding& out);

// Script fields live inside script instances the script runtime owns; it installs the
// locator. Without it script fields are not bound.
class ScriptFieldLocator
{
public:
    virtual ~ScriptFieldLocator() = default;
    // The field's address inside the component's script instance and its type name
    // ("float", "bool", ...); null when there is no such field inside the instance.
    virtual void* FindField(Component& scriptComponent, const char* path, std::string& typeName) = 0;
};
ScriptFieldLocator* GetScriptFieldLocator();
void SetScriptFieldLocator(ScriptFieldLocator* locator);

class CurveBinder
{
public:
    // Resolves one identifier on a found component; false when it binds nothing.
    bool BindCurve(int classID, Component& component, const char* attribute, void*& target, std::uint32_t& type);
    bool BindCurveFromRoot(const CurveID& id, Transform& root, void*& target, std::uint32_t& type,
                           Component*& component);
    // Resolves every entry of the map onto bindings, dropping those that bind nothing and
    // renumbering the rest densely.
    void BindCurves(CurveBindingMap& map, Transform& root, AnimationBindings& bindings);
    void Clear();

private:
    // Trees of non-script classes by the found component's own class ID, built once.
    std::unordered_map<int, TypeTree> m_TypeTrees;
};

CurveBinder& GetCurveBinder();

// Inserts the identifiers of the clip's curves (rotations, positions, scales, floats),
// giving new ones the next index.
void AddClipCurvesToBindingMap(CurveBindingMap& map, AnimationClip& clip, int& nextIndex);
// Fills the state's slots with its clip's curves of at least two keys.
void BindClipCurvesToState(const CurveBindingMap& map, AnimationClip& clip, const AnimationBindings& bindings,
                           AnimationState& state);
