#pragma once
// The stored form of named shader property values: texture environments, floats and
// colours, each under a shader property name. Materials keep their values in one, shaders
// keep their default and static values in two. Passes read the runtime PropertySheet;
// the operations here move values between the two kinds of sheet.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <map>
#include <string>

class PropertySheet;
class Texture;

// A property name is stored as its text, "name", and becomes an id when read.
template <>
struct SerializeTraits<FastPropertyName>
{
    static const char* GetTypeString(const FastPropertyName*) { return "FastPropertyName"; }
    template <class TransferFunction>
    static void Transfer(FastPropertyName& data, TransferFunction& transfer)
    {
        std::string name;
        if (!transfer.IsReading())
            name = FastPropertyName::GetName(data.index);
        transfer.Transfer(name, "name");
        if (transfer.IsReading())
            data.Init(name.c_str());
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
};

// Saved maps are ordered by property id.
// A property name from its identifier, as sheets and blocks keep names.
inline FastPropertyName PropertyNameFromID(int id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

// A colour as the four floats of a vector property.
inline Vector4f ColorToVector(const ColorRGBAf& color)
{
    return {color.r, color.g, color.b, color.a};
}

struct FastPropertyNameLess
{
    bool operator()(const FastPropertyName& a, const FastPropertyName& b) const { return a.index < b.index; }
};

struct QuarnTexEnv
{
    DECLARE_SERIALIZE(QuarnTexEnv)

    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    // Pivot and rotation are set at run time only (by animation) and never stored.
    Vector2f pivot{0.0f, 0.0f};
    float rotation = 0.0f;
    PPtr<Texture> m_Texture;
};

template <class TransferFunction>
void QuarnTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
}

class QuarnPropertySheet
{
public:
    typedef std::map<FastPropertyName, QuarnTexEnv, FastPropertyNameLess> TexEnvMap;
    typedef std::map<FastPropertyName, float, FastPropertyNameLess> FloatMap;
    typedef std::map<FastPropertyName, ColorRGBAf, FastPropertyNameLess> ColorMap;

    static const char* GetTypeString() { return "QuarnPropertySheet"; }
    static constexpr int kClassVersion = 2;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Copies of the other's three maps; assigning a sheet to itself changes nothing.
    void Assign(const QuarnPropertySheet& other);
    // Adds the floats, colours and texture environments of other whose names this sheet
    // lacks; names held here keep their values.
    void AddMissingFrom(const QuarnPropertySheet& other);
    // The same from a runtime sheet: its vectors become colours, and each texture
    // environment takes the scale and offset of its texture matrix.
    void AddMissingFromPropertySheet(const PropertySheet& sheet);
    // Erases the texture environments whose names the runtime sheet holds no texture for.
    void RemoveTexEnvsNotIn(const PropertySheet& sheet);
    // Clears each saved texture that resolves to a texture whose dimension differs from
    // the one the runtime sheet declares for its name ("any" accepts every texture).
    // True when any reference was cleared.
    bool CheckTextureDimensions(const PropertySheet& sheet);
    // Writes the saved values of the names the runtime sheet defines into it; other saved
    // names are left out.
    void AssignDefinedPropertiesTo(PropertySheet& sheet) const;
    // Inserted with scale (1, 1) and no texture when missing.
    QuarnTexEnv& GetOrCreateTexEnv(FastPropertyName name);

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};

template <>
struct SerializeTraits<QuarnPropertySheet>
{
    static const char* GetTypeString(const QuarnPropertySheet*) { return QuarnPropertySheet::GetTypeString(); }
    template <class TransferFunction>
    static void Transfer(QuarnPropertySheet& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr int kClassVersion = QuarnPropertySheet::kClassVersion;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
};

template <class TransferFunction>
void QuarnPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(kClassVersion);
    transfer.Transfer(m_TexEnvs, "m_TexEnvs");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Colors, "m_Colors");
}
