/*
 * Connects animation curves to the component fields or material properties they drive.
 * AddClipCurvesToBindingMap numbers each distinct curve identity, BindCurves resolves those
 * identities below a root, and BindClipCurvesToState uses the resulting numbers to place a clip's
 * curves in a state's slots. The calls must run in that order, because BindCurves drops identities
 * that do not resolve and renumbers the rest. Identities hold raw pointers into the clip's
 * records, so those strings must stay alive and unchanged while the map is in use.
 */
#include "Runtime/Animation/CurveBinding.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/RenderRegistry/RendererComponentAccess.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Serialize/TransferUtility.h"

#include <cstring>
#include <limits>
#include <unordered_set>

namespace
{
constexpr int kMaterialClassID = 21;
constexpr int kRendererClassID = 25;
constexpr int kScriptClassID = 114;
// Property IDs are stored in 24 bits of the binding type word.
constexpr int kMaxPropertyID = 0xFFFFFF;

ScriptFieldLocator* gFieldLocator = nullptr;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

template <class Record>
CurveID MakeCurveID(const Record& record, int classID, const char* attribute, const Object* script)
{
    // Zero means not computed yet, which works because ComputeCurveHash never returns less than 2.
    // The result is stored in the record even through a const reference, so code that changes a
    // path or attribute must also reset the hash to 0.
    if (record.hash == 0)
        record.hash = ComputeCurveHash(record.path.c_str(), attribute, classID);
    CurveID id;
    // Only the pointer is kept; the identity is valid as long as the record's string is.
    id.path = record.path.c_str();
    id.classID = classID;
    id.attribute = attribute;
    id.script = script;
    id.hash = record.hash;
    return id;
}

CurveID MakeFloatCurveID(const FloatCurve& record)
{
    return MakeCurveID(record, record.classID, record.attribute.c_str(), record.script.Resolve());
}

// Walks the hierarchy below the root; a marked transform is taken and its children are
// not visited (they move with it).
void CollectAnimatedTransforms(Transform& root, const std::unordered_set<Transform*>& marked,
                               std::vector<Transform*>& out)
{
    std::vector<Transform*> pending{&root};
    // The number of live transforms bounds the walk, so it ends even if the child links were to
    // form a loop.
    const int limit = Transform::GetLiveTransformCount();
    int visited = 0;
    while (!pending.empty() && visited++ <= limit)
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (marked.count(transform) != 0)
        {
            out.push_back(transform);
            continue;
        }
        // Children are pushed last to first so that the first child is popped first, which gives
        // the output parent-before-sibling, depth-first order.
        for (int i = transform->GetChildCount() - 1; i >= 0; --i)
            if (Transform* child = transform->GetChild(i))
                pending.push_back(child);
    }
}
} // namespace

bool CurveID::operator==(const CurveID& other) const
{
    // The integer and pointer tests run first, so the strings are compared only when the hashes
    // already match. Scripts are compared by address.
    return hash == other.hash && classID == other.classID && script == other.script &&
           std::strcmp(path, other.path) == 0 && std::strcmp(attribute, other.attribute) == 0;
}

std::uint32_t ElfHash(const char* text)
{
    std::uint32_t h = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        // The signed char step sign-extends bytes above 0x7F in the same way on platforms where
        // plain char is unsigned, so the hash does not depend on the platform. For "ab" the steps
        // are 0x61, then 0x610 + 0x62 = 0x672.
        h = (h << 4) + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
        // The top four bits are folded into bits 4 to 7 and then cleared, so the next shift loses
        // nothing and the result stays below 0x10000000.
        const std::uint32_t high = h & 0xF0000000u;
        if (high != 0)
            h ^= high >> 24;
        h &= ~high;
    }
    return h;
}

std::uint32_t ComputeCurveHash(const char* path, const char* attribute, int classID)
{
    const std::uint32_t hash = ElfHash(path) ^ ElfHash(attribute) ^ static_cast<std::uint32_t>(classID);
    // Results 0 and 1 are moved up to 2, which keeps 0 free as the mark for a hash that has not
    // been computed.
    return hash < 2 ? 2 : hash;
}

// Splits an attribute of the form "[slot].property.selector", where the slot and the selector are
// both optional. For example, "[3]._Color.g" gives slot 3, property "_Color" and color component
// 1. A plain "_Shininess" is a float property in the default slot. On a false return the output
// may already be partly filled, so callers must not use it.
bool ParseMaterialAttribute(const char* attribute, MaterialBinding& out)
{
    out = MaterialBinding();
    const char* text = attribute;
    if (*text == '[')
    {
        long long index = 0;
        const char* digit = text + 1;
        // The range check runs after every digit, so the wide accumulator cannot overflow however
        // long the number is.
        for (; *digit >= '0' && *digit <= '9'; ++digit)
        {
            index = index * 10 + (*digit - '0');
            // A slot number that does not fit names no slot.
            if (index > std::numeric_limits<int>::max())
                return false;
        }
        const char* dot = std::strchr(text, '.');
        if (dot == nullptr)
            return false;
        out.materialIndex = static_cast<int>(index);
        text = dot + 1;
    }
    const char* dot = std::strchr(text, '.');
    if (dot == nullptr)
    {
        out.property = text;
        out.type = kBindMaterialFloat;
        return true;
    }
    out.property.assign(text, static_cast<std::size_t>(dot - text));
    const char selector = dot[1];
    const std::size_t length = std::strlen(text);
    const char last = length > 0 ? text[length - 1] : '\0';
    // Only the first letter after the dot is tested, apart from the 'r' case. Color components are
    // numbered 0 to 3 for r, g, b, a or x, y, z, w.
    switch (selector)
    {
    case 'a':
    case 'w':
        out.type = kBindMaterialColor;
        out.component = 3;
        return true;
    case 'b':
    case 'z':
        out.type = kBindMaterialColor;
        out.component = 2;
        return true;
    case 'g':
    case 'y':
        out.type = kBindMaterialColor;
        out.component = 1;
        return true;
    case 'x':
        out.type = kBindMaterialColor;
        out.component = 0;
        return true;
    case 'r':
        // A lone "r" is the red component; any longer selector starting with r is taken as texture
        // rotation.
        out.type = dot[2] == '\0' ? kBindMaterialColor : kBindMaterialTextureRotation;
        out.component = 0;
        return true;
    case 'o':
        out.type = kBindMaterialScaleOffset;
        // Scale and offset share one four-component value: scale x and y are 0 and 1, offset x and
        // y are 2 and 3. The axis is read from the last character, so "_MainTex.offset.x" gives
        // component 2.
        out.component = last == 'x' ? 2 : 3;
        return true;
    case 's':
        out.type = kBindMaterialScaleOffset;
        out.component = last == 'x' ? 0 : 1;
        return true;
    default:
        return false;
    }
}

ScriptFieldLocator* GetScriptFieldLocator()
{
    return gFieldLocator;
}

void SetScriptFieldLocator(ScriptFieldLocator* locator)
{
    // Only the pointer is stored, so the locator must outlive its registration. While it is null,
    // curves on script components do not bind.
    gFieldLocator = locator;
}

CurveBinder& GetCurveBinder()
{
    static CurveBinder binder;
    return binder;
}

void CurveBinder::Clear()
{
    // Bound targets stay usable, since they point into components and not into the trees; a tree
    // is built again the next time its class is needed.
    m_TypeTrees.clear();
}

// Finds where one curve writes on a given component. For transform, script and plain fields the
// target is an address inside the object, valid only while that object lives. For material curves
// it is a slot number carried in the pointer, which must not be dereferenced. Transform attributes
// other than the three named ones fall through to the type tree lookup.
bool CurveBinder::BindCurve(int classID, Component& component, const char* attribute, void*& target,
                            std::uint32_t& type)
{
    target = nullptr;
    type = kBindNone;
    if (classID == Transform::kClassID && component.GetClassID() == Transform::kClassID)
    {
        Transform& transform = static_cast<Transform&>(component);
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
        {
            // Writes through this pointer bypass the Transform's setters, so BindCurves records in
            // animatedMask and animatedTransforms what such writes affect.
            target = const_cast<Vector3f*>(&transform.GetLocalPosition());
            type = kBindTransformPosition;
            return true;
        }
        if (std::strcmp(attribute, "m_LocalScale") == 0)
        {
            target = const_cast<Vector3f*>(&transform.GetLocalScale());
            type = kBindTransformScale;
            return true;
        }
        if (std::strcmp(attribute, "m_LocalRotation") == 0)
        {
            target = const_cast<Quaternionf*>(&transform.GetLocalRotation());
            type = kBindTransformRotation;
            return true;
        }
    }
    if (classID == kMaterialClassID)
    {
        MaterialBinding material;
        // Material curves write through renderers, which a program without the cameras
        // library does not have.
        if (GetRendererComponentAccess() == nullptr || !ParseMaterialAttribute(attribute, material))
            return false;
        FastPropertyName name(material.property.c_str());
        // An ID wider than 24 bits would spill into the component bits of the type word.
        if (name.GetIndex() < 0 || name.GetIndex() > kMaxPropertyID)
            return false;
        target = reinterpret_cast<void*>(static_cast<std::intptr_t>(material.materialIndex));
        // The binding kind sits in the low 4 bits, the property ID in bits 4 to 27 and the
        // component from bit 28 up. Property ID 5 with component 2 adds 0x50 and 0x20000000 to the
        // kind.
        type = material.type | (static_cast<std::uint32_t>(name.GetIndex()) << 4) |
               (static_cast<std::uint32_t>(material.component) << 28);
        return true;
    }

    std::string typeName;
    if (component.GetClassID() == kScriptClassID)
    {
        if (gFieldLocator == nullptr)
            return false;
        target = gFieldLocator->FindField(component, attribute, typeName);
        if (target == nullptr)
            return false;
    }
    else
    {
        // Keyed by the component's own class: a curve naming a base class must not write
        // one derived class through another's field positions.
        const int ownClass = component.GetClassID();
        // The tree is built from the first component of a class that gets here and reused for
        // later ones, as it holds byte offsets relative to the object and not addresses.
        auto cached = m_TypeTrees.find(ownClass);
        if (cached == m_TypeTrees.end())
        {
            TypeTree tree;
            BuildTypeTree(component, tree, 0);
            cached = m_TypeTrees.emplace(ownClass, std::move(tree)).first;
        }
        const TypeTree* node = FindTypeTreeNode(cached->second, attribute);
        if (node == nullptr || node->byteOffset == -1)
            return false;
        target = reinterpret_cast<char*>(&component) + node->byteOffset;
        typeName = node->typeName;
    }
    // Only float and bool fields can be driven. For any other type the target is cleared again, so
    // a failed call does not hand back a pointer.
    if (typeName == "float")
        type = kBindFloat;
    else if (typeName == "bool")
        type = kBindBool;
    else
        target = nullptr;
    return type != kBindNone;
}

// Resolves an identity in three steps: path to transform, class or script to component, attribute
// to target. After a false return the component, target and type may still hold values from the
// steps that succeeded, so the result must be tested first.
bool CurveBinder::BindCurveFromRoot(const CurveID& id, Transform& root, void*& target, std::uint32_t& type,
                                    Component*& component)
{
    component = nullptr;
    Transform* transform = id.path[0] == '\0' ? &root : root.FindRelative(id.path);
    if (transform == nullptr || transform->GetGameObject() == nullptr)
        return false;
    // A material is not a component, so its curves are looked up on the renderer of the same
    // object, while the original class ID still goes to BindCurve.
    const int lookUpClass = id.classID == kMaterialClassID ? kRendererClassID : id.classID;
    component = GetComponentOfClassOrScript(*transform->GetGameObject(), lookUpClass, const_cast<Object*>(id.script));
    if (component == nullptr)
        return false;
    if (!BindCurve(id.classID, *component, id.attribute, target, type))
        return false;
    // The renderer access needs no null test here, because BindCurve only reports a material
    // binding when it exists.
    if (IsMaterialBinding(type) && !GetRendererComponentAccess()->HasMaterialSlot(
                                       *component, static_cast<int>(reinterpret_cast<std::intptr_t>(target))))
        return false;
    return true;
}

// Expects the map's numbers to run from 0 to size - 1 without repeats, as
// AddClipCurvesToBindingMap produces them when counting from 0 on an empty map. Afterwards the map
// holds only the curves that bound, and each number is an index into bindings.curves.
void CurveBinder::BindCurves(CurveBindingMap& map, Transform& root, AnimationBindings& bindings)
{
    bindings.curves.assign(map.size(), BoundCurve());
    bindings.materials.clear();
    bindings.animatedTransforms.clear();
    bindings.animatedMask = 0;
    std::unordered_set<Transform*> marked;

    for (auto entry = map.begin(); entry != map.end();)
    {
        const CurveID& id = entry->first;
        const std::size_t index = static_cast<std::size_t>(entry->second);
        void* target = nullptr;
        std::uint32_t type = kBindNone;
        Component* component = nullptr;
        if (index >= bindings.curves.size() || !BindCurveFromRoot(id, root, target, type, component))
        {
            // The reference id dies with the entry. The entry's place in bindings.curves keeps
            // type kBindNone, which marks it as a gap for the renumbering below.
            entry = map.erase(entry);
            continue;
        }
        if (IsTransformBinding(type))
        {
            marked.insert(static_cast<Transform*>(component));
            if (StartsWith(id.attribute, "m_LocalRotation"))
                bindings.animatedMask |= kRotationChanged;
            if (StartsWith(id.attribute, "m_LocalPosition"))
                bindings.animatedMask |= kPositionChanged;
            if (StartsWith(id.attribute, "m_LocalScale"))
                bindings.animatedMask |= kScaleChanged;
        }
        if (IsMaterialBinding(type))
        {
            const int slot = static_cast<int>(reinterpret_cast<std::intptr_t>(target));
            // Curves on the same renderer and slot share one BoundMaterial, found by linear
            // search. The target changes meaning here, from slot number to index into
            // bindings.materials.
            std::size_t found = 0;
            while (found < bindings.materials.size() &&
                   !(bindings.materials[found].renderer == component && bindings.materials[found].materialIndex == slot))
                ++found;
            if (found == bindings.materials.size())
                bindings.materials.push_back(BoundMaterial{slot, component});
            target = reinterpret_cast<void*>(static_cast<std::intptr_t>(found));
        }
        bindings.curves[index] = BoundCurve{target, type, 0, component};
        ++entry;
    }

    if (map.size() != bindings.curves.size())
    {
        // If curve 1 of 0, 1, 2 failed, the table becomes 0, -1, 1 and the curve numbered 2 moves
        // to 1. Entries still in the map did bind, so none of them reads a -1.
        std::vector<int> renumbered(bindings.curves.size(), -1);
        std::vector<BoundCurve> kept;
        kept.reserve(map.size());
        for (std::size_t i = 0; i < bindings.curves.size(); ++i)
        {
            if (bindings.curves[i].type == kBindNone)
                continue;
            renumbered[i] = static_cast<int>(kept.size());
            kept.push_back(bindings.curves[i]);
        }
        bindings.curves.swap(kept);
        for (auto& entry : map)
            entry.second = renumbered[static_cast<std::size_t>(entry.second)];
    }
    // This has to wait until every curve is resolved, since a parent may be marked after its child
    // and then takes the child's place in the list.
    CollectAnimatedTransforms(root, marked, bindings.animatedTransforms);
}

void AddClipCurvesToBindingMap(CurveBindingMap& map, AnimationClip& clip, int& nextIndex)
{
    auto insert = [&](const CurveID& id) {
        // The number advances only on a real insertion, so a curve shared by several clips keeps
        // its first number and the sequence has no holes.
        if (map.emplace(id, nextIndex).second)
            ++nextIndex;
    };
    for (const QuaternionCurve& curve : clip.GetRotationCurves())
        insert(MakeCurveID(curve, Transform::kClassID, "m_LocalRotation", nullptr));
    for (const Vector3Curve& curve : clip.GetPositionCurves())
        insert(MakeCurveID(curve, Transform::kClassID, "m_LocalPosition", nullptr));
    for (const Vector3Curve& curve : clip.GetScaleCurves())
        insert(MakeCurveID(curve, Transform::kClassID, "m_LocalScale", nullptr));
    for (const FloatCurve& curve : clip.GetFloatCurves())
        insert(MakeFloatCurveID(curve));
}

// Expects the map and bindings as BindCurves left them, and a slot array in the state with room
// for every entry of bindings.curves. Slots without a matching curve are left as they are, not
// cleared.
void BindClipCurvesToState(const CurveBindingMap& map, AnimationClip& clip, const AnimationBindings& bindings,
                           AnimationState& state)
{
    AnimationState::BoundCurveSlot* slots = state.GetBoundCurves();
    auto bind = [&](const CurveID& id, void* curve, int keyCount) {
        // Curves with fewer than two keys get no slot, although they still have a number in the
        // map.
        if (keyCount < 2)
            return;
        // Curves that BindCurves removed are not found and are skipped.
        auto found = map.find(id);
        if (found == map.end())
            return;
        const std::size_t index = static_cast<std::size_t>(found->second);
        const BoundCurve& bound = bindings.curves[index];
        // The type test comes first because the component is a Transform only for transform
        // bindings; the cast would be wrong for others.
        if (IsTransformBinding(bound.type) && !state.ShouldMixTransform(*static_cast<Transform*>(bound.component)))
            return;
        // The slot receives the address of the curve inside the clip, not a copy, so the clip's
        // curve lists must not be resized or freed while the state uses it.
        slots[index] = curve;
    };
    for (QuaternionCurve& curve : clip.GetRotationCurves())
        bind(MakeCurveID(curve, Transform::kClassID, "m_LocalRotation", nullptr), &curve.curve, curve.curve.GetKeyCount());
    for (Vector3Curve& curve : clip.GetPositionCurves())
        bind(MakeCurveID(curve, Transform::kClassID, "m_LocalPosition", nullptr), &curve.curve, curve.curve.GetKeyCount());
    for (Vector3Curve& curve : clip.GetScaleCurves())
        bind(MakeCurveID(curve, Transform::kClassID, "m_LocalScale", nullptr), &curve.curve, curve.curve.GetKeyCount());
    for (FloatCurve& curve : clip.GetFloatCurves())
        bind(MakeFloatCurveID(curve), &curve.curve, curve.curve.GetKeyCount());
}
