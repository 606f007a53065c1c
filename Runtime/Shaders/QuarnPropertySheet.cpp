/*
 * Moves property values between the saved sheet, keyed by name, and the runtime sheet, keyed by
 * integer id. Values come in through the AddMissing methods, which never overwrite what is already
 * saved, and go out through AssignDefinedPropertiesTo, which writes only names the runtime sheet
 * already has. The runtime sheet thus acts as the list of what a shader defines, and it also
 * decides which saved textures are erased or cleared.
 */
#include "Runtime/Shaders/QuarnPropertySheet.h"

#include "External/vexil/Library/properties.h"
#include "Runtime/Graphics/Texture.h"

#include <vector>

namespace
{
constexpr int kAnyDimension = 6;

// A map's insert leaves an existing key alone: a target of a=1 given a=2 and b=3 ends as a=1 and
// b=3.
template <class Map>
void AddMissing(Map& target, const Map& source)
{
    for (const auto& entry : source)
        target.insert(entry);
}
} // namespace

void QuarnPropertySheet::Assign(const QuarnPropertySheet& other)
{
    if (&other == this)
        return;
    m_TexEnvs = other.m_TexEnvs;
    m_Floats = other.m_Floats;
    m_Colors = other.m_Colors;
}

void QuarnPropertySheet::AddMissingFrom(const QuarnPropertySheet& other)
{
    AddMissing(m_Floats, other.m_Floats);
    AddMissing(m_Colors, other.m_Colors);
    AddMissing(m_TexEnvs, other.m_TexEnvs);
}

void QuarnPropertySheet::AddMissingFromPropertySheet(const PropertySheet& sheet)
{
    for (const auto& [id, value] : sheet.GetFloats())
        m_Floats.emplace(PropertyNameFromID(id), value);
    for (const auto& [id, value] : sheet.GetVectors())
        m_Colors.emplace(PropertyNameFromID(id), ColorRGBAf{value.x, value.y, value.z, value.w});
    for (const auto& [id, entry] : sheet.GetTexEnvs())
    {
        // Names already saved are skipped before the matrix is read, and an entry may have no
        // environment to read from.
        if (m_TexEnvs.count(PropertyNameFromID(id)) != 0 || !entry.texEnv)
            continue;
        const Matrix4x4f& matrix = entry.texEnv->GetMatrix();
        QuarnTexEnv saved;
        saved.m_Texture.SetInstanceID(entry.texEnv->GetTexture());
        // The matrix is read as plain scale and offset: 2 at (0, 0) and 0.25 at (0, 3) become an x
        // scale of 2 and an x offset of 0.25. Pivot and rotation keep their defaults.
        saved.m_Scale = {matrix.Get(0, 0), matrix.Get(1, 1)};
        saved.m_Offset = {matrix.Get(0, 3), matrix.Get(1, 3)};
        m_TexEnvs.emplace(PropertyNameFromID(id), saved);
    }
}

void QuarnPropertySheet::RemoveTexEnvsNotIn(const PropertySheet& sheet)
{
    for (auto it = m_TexEnvs.begin(); it != m_TexEnvs.end();)
    {
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
        // advances by itself only when the entry stays.
        if (sheet.FindTexEnv(it->first.index) == nullptr)
            it = m_TexEnvs.erase(it);
        else
            ++it;
    }
}

bool QuarnPropertySheet::CheckTextureDimensions(const PropertySheet& sheet)
{
    bool cleared = false;
    for (const auto& [id, entry] : sheet.GetTexEnvs())
    {
        if (!entry.texEnv || entry.texEnv->GetDeclaredDimension() == kAnyDimension)
            continue;
        auto saved = m_TexEnvs.find(PropertyNameFromID(id));
        if (saved == m_TexEnvs.end())
            continue;
        const Texture* texture = saved->second.m_Texture.Resolve();
        // A reference that resolves to nothing is kept, since its dimension cannot be compared. On
        // a mismatch only the reference is cleared; the saved scale and offset stay.
        if (texture != nullptr && texture->GetDimension() != entry.texEnv->GetDeclaredDimension())
        {
            saved->second.m_Texture = PPtr<Texture>();
            cleared = true;
        }
    }
    return cleared;
}

void QuarnPropertySheet::AssignDefinedPropertiesTo(PropertySheet& sheet) const
{
    // The ids are collected first: the setters may not change the maps being walked, but
    // a texel-size vector of a texture is itself a vector property of the sheet.
    std::vector<int> ids;
    for (const auto& [id, value] : sheet.GetFloats())
        ids.push_back(id);
    for (int id : ids)
        if (auto saved = m_Floats.find(PropertyNameFromID(id)); saved != m_Floats.end())
            sheet.SetFloat(id, saved->second);

    ids.clear();
    for (const auto& [id, value] : sheet.GetVectors())
        ids.push_back(id);
    for (int id : ids)
        if (auto saved = m_Colors.find(PropertyNameFromID(id)); saved != m_Colors.end())
        {
            const ColorRGBAf& color = saved->second;
            sheet.SetVector(id, {color.r, color.g, color.b, color.a});
        }

    // Textures go last, so whatever SetTextureFull writes stands over the values from the colour
    // round.
    ids.clear();
    for (const auto& [id, entry] : sheet.GetTexEnvs())
        ids.push_back(id);
    for (int id : ids)
    {
        auto saved = m_TexEnvs.find(PropertyNameFromID(id));
        if (saved == m_TexEnvs.end())
            continue;
        const QuarnTexEnv& env = saved->second;
        // An unresolved texture is passed on as null, with its saved scale and offset still
        // applied.
        sheet.SetTextureFull(id, env.m_Texture.Resolve(), env.m_Scale.x, env.m_Scale.y, env.m_Offset.x,
                             env.m_Offset.y, env.pivot.x, env.pivot.y, env.rotation);
    }
}

QuarnTexEnv& QuarnPropertySheet::GetOrCreateTexEnv(FastPropertyName name)
{
    // A missing name is inserted by the lookup itself. The reference stays valid while other names
    // are added, but not once this entry is erased or the map is reassigned.
    return m_TexEnvs[name];
}
