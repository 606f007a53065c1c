/*
 * Turns a block of shader render state into graphics device calls. Apply binds the program
 * variants, then asks ResolveValues for the numbers to send; that either copies them again through
 * remembered pointers or, when the property sheets changed, lets FindValues look them up anew with
 * a Builder. SetPrograms and IsStateSupported serve the earlier step of attaching programs and
 * asking whether the device can run the state. Two globals are shared by all states: the flag bits
 * that let Apply leave out fog or the colour mask, and the default state, which is created on
 * first use.
 */
#include "External/vexil/Library/PassState.h"

#include "External/vexil/Library/ProgramSet.h"
#include "External/vexil/Library/intshader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <cstring>

namespace
{
// With all bits set, Apply sends both fog and colour mask until someone clears a bit.
std::uint32_t gShaderStateFlags = ~0u;
// Owned here. It stays null until first asked for and again after DeleteDefaultPassState.
PassState* gDefaultPassState = nullptr;

// Binds the variant of each stage, or no program, and uploads the variants' parameters.
void ApplyPrograms(GfxDevice& device, ProgramSet* vertexPrograms, ProgramSet* fragmentPrograms)
{
    // A set may have no candidate and a body may have no program, so each step is checked before
    // the next one uses it.
    const PassProgram* vertex =
        vertexPrograms != nullptr ? vertexPrograms->SelectVariant(kGpuProgramStageVertex) : nullptr;
    const PassProgram* fragment =
        fragmentPrograms != nullptr ? fragmentPrograms->SelectVariant(kGpuProgramStageFragment) : nullptr;
    const GpuProgram* vertexProgram = vertex != nullptr ? vertex->GetProgram() : nullptr;
    const GpuProgram* fragmentProgram = fragment != nullptr ? fragment->GetProgram() : nullptr;
    // The call is made even when both stages are absent, with kGpuProgramNone and 0, so a pass
    // without programs does not keep those of the pass before it.
    device.SetGpuPrograms(vertexProgram != nullptr ? vertexProgram->GetKind() : kGpuProgramNone,
                          vertexProgram != nullptr ? static_cast<int>(vertexProgram->GetProgramID()) : 0,
                          fragmentProgram != nullptr ? fragmentProgram->GetKind() : kGpuProgramNone,
                          fragmentProgram != nullptr ? static_cast<int>(fragmentProgram->GetProgramID()) : 0);
    // Parameters go up only after the programs are bound, as PassProgram::ApplyParameters
    // requires.
    if (vertex != nullptr)
        vertex->ApplyParameters();
    // A program of both stages chosen for each uploads its parameters once.
    if (fragment != nullptr && fragment != vertex)
        fragment->ApplyParameters();
}

// These factors read the constant blend colour, so IsStateSupported refuses them on a device that
// has none.
bool IsConstantBlendFactor(int factor)
{
    return factor >= 11 && factor <= 14;
}

const float kZero = 0.0f;
} // namespace

// The values Apply sends, with where the values of properties come from: the entry found
// for each, copied again on every application, since sheets change their values in place
// (setters, built-in slots, texel sizes). Literals and properties found nowhere are
// copied once. What the lookups went through is kept with them.
struct PassState::ResolvedValues
{
    // This and the next three fields are the key under which the links below hold. The links point
    // into property sheets, so they may be followed only while no entry has appeared or gone since
    // they were taken.
    std::uint64_t entriesChangeCount = 0;
    // Tells having no shader apart from a shader whose active sheet is null; active is null in
    // both cases.
    bool hasShader = false;
    const PropertySheet* active = nullptr;
    const PropertySheet* globals[kGlobalPropertySheetCount] = {};

    float alphaReference = 0.0f;
    float shininess = 0.0f;
    float depthOffsetFactor = 0.0f;
    float depthOffsetUnits = 0.0f;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float fogDensity = 0.0f;
    float fogModeValue = 0.0f;
    float fogColor[4] = {};
    // Ambient, diffuse, specular, emission.
    ColorRGBAf material[4];
    float color[4] = {};
    ColorRGBAf blendColor;

    // The target lies inside this same object, so a ResolvedValues must not be copied or moved
    // once links exist. The source belongs to a sheet and is only borrowed.
    struct Link
    {
        float* target;
        const float* source;
    };
    struct VectorLink
    {
        float* target;
        const Vector4f* source;
    };
    // Eight floats and seven vectors at most.
    Link links[8 + 7 * 4];
    // A vector uses either one entry here or up to four float links, never both. The worst case
    // for the floats is 8 + 7 * 4 = 36 links, when each scalar and each component is a property. A
    // further field given to Builder has to raise these sizes.
    VectorLink vectorLinks[7];
    int linkCount = 0;
    int vectorLinkCount = 0;

    // Compares sheet addresses, not contents, since changed values are picked up by Refresh. The
    // global sheets are listed one by one here and in FindValues, so a larger
    // kGlobalPropertySheetCount needs a line in both.
    bool Matches(const IntShader* shader, const PropertySheet* activeSheet) const
    {
        return entriesChangeCount == gPropertyEntriesChangeCount && hasShader == (shader != nullptr) &&
               active == activeSheet && globals[0] == gGlobalPropertySheets[0] &&
               globals[1] == gGlobalPropertySheets[1];
    }
    // Does no lookups, only copies through the links. Literals have no link and keep what
    // FindValues stored.
    void Refresh()
    {
        for (int i = 0; i < vectorLinkCount; ++i)
            std::memcpy(vectorLinks[i].target, vectorLinks[i].source, sizeof(Vector4f));
        for (int i = 0; i < linkCount; ++i)
            *links[i].target = *links[i].source;
    }

    // Fills the targets from a state, looked up through the current shader's sheets.
    class Builder
    {
    public:
        explicit Builder(ResolvedValues& values) : m_Values(values) {}

        void operator()(const FloatOrProperty& value, float& target)
        {
            if (value.isProperty)
                Take(m_Sheets.FindFloat(value.propertyID), target);
            else
                target = value.value;
        }
        // A vectorProperty of -1 means the components stand alone, each a literal or a property.
        // For (.5, [_X], 0, 1) three are stored as literals and the second gets a float link if _X
        // is found.
        void operator()(const VectorOrProperty& value, float* target)
        {
            if (value.vectorProperty == -1)
            {
                for (int i = 0; i < 4; ++i)
                    (*this)(value.components[i], target[i]);
                return;
            }
            // A whole vector is copied at once.
            static_assert(sizeof(Vector4f) == 4 * sizeof(float), "a vector is four packed floats");
            const Vector4f* found = m_Sheets.FindVector(value.vectorProperty);
            if (found == nullptr)
            {
                // No link is recorded. If the property appears later, the entries change count
                // differs, Matches fails and the lookup runs again.
                std::fill(target, target + 4, kZero);
                return;
            }
            std::memcpy(target, found, sizeof(Vector4f));
            m_Values.vectorLinks[m_Values.vectorLinkCount++] = {target, found};
        }

    private:
        // A property found nowhere reads 0 until an entry appears somewhere.
        void Take(const float* source, float& target)
        {
            target = source != nullptr ? *source : kZero;
            // Refresh follows each link without a check, so a null source must not be recorded.
            if (source != nullptr)
                m_Values.links[m_Values.linkCount++] = {&target, source};
        }

        ResolvedValues& m_Values;
        CurrentShaderSheets m_Sheets;
    };
};

// Both sides are upper-cased, so "RenderType" and "rendertype" are one key. Comparing as unsigned
// char puts bytes above 127 after ASCII whether or not char is signed.
bool TagNameLess::operator()(const std::string& a, const std::string& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char left, char right) {
        return static_cast<unsigned char>(ToUpperASCII(left)) < static_cast<unsigned char>(ToUpperASCII(right));
    });
}

VectorOrProperty MakeLiteralVector(float x, float y, float z, float w)
{
    VectorOrProperty vector;
    vector.components[0].SetLiteral(x);
    vector.components[1].SetLiteral(y);
    vector.components[2].SetLiteral(z);
    vector.components[3].SetLiteral(w);
    return vector;
}

PassState::PassState()
{
    SetDefaults();
}

// The fields are listed by hand, so a new one has to be added here too. m_Resolved is left empty
// on purpose: its links write into the other state's values, so a copy does its own lookup.
// Program sets are shared, not duplicated.
PassState::PassState(const PassState& other)
    : depthCompare(other.depthCompare), alphaCompare(other.alphaCompare), alphaReference(other.alphaReference),
      shininess(other.shininess), cullMode(other.cullMode), depthWrite(other.depthWrite), lighting(other.lighting),
      alphaToMask(other.alphaToMask), blendSource(other.blendSource), blendDestination(other.blendDestination),
      colorMask(other.colorMask), color(other.color), blendColor(other.blendColor), diffuse(other.diffuse),
      ambient(other.ambient), specular(other.specular), emission(other.emission), shadeModel(other.shadeModel),
      separateSpecular(other.separateSpecular), fogStart(other.fogStart), fogEnd(other.fogEnd),
      fogDensity(other.fogDensity), fogModeValue(other.fogModeValue), fogColor(other.fogColor),
      fogMode(other.fogMode), depthOffsetFactor(other.depthOffsetFactor), depthOffsetUnits(other.depthOffsetUnits),
      channels(other.channels), vertexPrograms(other.vertexPrograms), fragmentPrograms(other.fragmentPrograms),
      tags(other.tags), colorMaterial(other.colorMaterial), lod(other.lod),
      programUnsupported(other.programUnsupported)
{
}

// Defined here because ResolvedValues is complete only in this file, and destroying the unique_ptr
// needs the full type.
PassState::~PassState() = default;

// Resets the fields but not the resolved values, so a state that was already applied also needs
// ForgetResolvedValues.
void PassState::SetDefaults()
{
    name.clear();
    depthCompare = 4;
    alphaCompare = 0;
    alphaReference.SetLiteral(0.0f);
    shininess.SetLiteral(0.0f);
    cullMode = 2;
    // 2 leaves depth writing to the device's indirect setting; neither on nor off is forced.
    depthWrite = 2;
    lighting = false;
    alphaToMask = false;
    // Source One and destination Zero: the new colour replaces the old.
    blendSource = 1;
    blendDestination = 0;
    // 8 + 4 + 2 + 1, all four channels.
    colorMask = 15;
    color = blendColor = diffuse = ambient = specular = emission = MakeLiteralVector(0, 0, 0, 1);
    shadeModel = 0;
    separateSpecular = false;
    fogStart.SetLiteral(0.0f);
    fogEnd.SetLiteral(1.0f);
    fogDensity.SetLiteral(1.0f);
    fogModeValue.SetLiteral(0.0f);
    fogColor = MakeLiteralVector(0, 0, 0, 0);
    fogMode = 0;
    depthOffsetFactor.SetLiteral(0.0f);
    depthOffsetUnits.SetLiteral(0.0f);
    channels = ChannelAssigns();
    vertexPrograms.reset();
    fragmentPrograms.reset();
    tags.clear();
    colorMaterial = 0;
    lod = 0;
    programUnsupported = false;
}

void PassState::SetPrograms(const std::shared_ptr<ProgramSet>& set)
{
    // The mark stays until SetDefaults. A set that met both stages but kept only vertex programs
    // has seen 3 and supported 1: the state is marked, yet the vertex programs are still taken
    // below.
    if (!set->IsSupported())
        programUnsupported = true;
    const int stages = set->GetSupportedStages();
    if (stages & kGpuProgramStageVertex)
        vertexPrograms = set;
    if (stages & kGpuProgramStageFragment)
        fragmentPrograms = set;
    if (stages != 0)
    {
        // Both calls summarise the bodies the set holds now, so the set must be filled before it
        // comes here.
        set->ComputeProgramFlags();
        set->MergeChannelAssigns(channels);
    }
}

// A set that serves both stages is held twice, and or-ing its bits a second time changes nothing.
int PassState::GetProgramFlags() const
{
    int flags = 0;
    if (vertexPrograms != nullptr)
        flags |= vertexPrograms->GetProgramFlags();
    if (fragmentPrograms != nullptr)
        flags |= fragmentPrograms->GetProgramFlags();
    return flags;
}

bool PassState::IsStateSupported() const
{
    // Needed beside the checks below: a set that supports no stage is stored in neither pointer,
    // so only this mark remembers it.
    if (programUnsupported)
        return false;
    if ((vertexPrograms != nullptr && !vertexPrograms->IsSupported()) ||
        (fragmentPrograms != nullptr && !fragmentPrograms->IsSupported()))
        return false;
    const GraphicsCaps& caps = gGraphicsCaps;
    if ((IsConstantBlendFactor(blendSource) || IsConstantBlendFactor(blendDestination)) && !caps.hasBlendColor)
        return false;
    // Source colour on the source side, or destination colour on the destination side.
    const bool ownSideColor = blendSource == 3 || blendSource == 6 || blendDestination == 2 || blendDestination == 4;
    // Such a factor multiplies a colour by itself or by its complement, .5 becoming .25, which
    // needs hasBlendSquare.
    if (ownSideColor && !caps.hasBlendSquare)
        return false;
    return true;
}

// Inline: Apply, right below, is its only caller and runs before every draw.
inline const PassState::ResolvedValues& PassState::ResolveValues() const
{
    const IntShader* shader = GetCurrentShader();
    const PropertySheet* active = shader != nullptr ? shader->GetActiveSheet() : nullptr;
    ResolvedValues* values = m_Resolved.get();
    // Null on the first application and after ForgetResolvedValues. The result refers to this
    // state's own storage, which the next application overwrites.
    if (values == nullptr || !values->Matches(shader, active))
        return FindValues();
    values->Refresh();
    return *values;
}

// Out of line: the lookups run only when something changed.
const PassState::ResolvedValues& PassState::FindValues() const
{
    // Allocated once and reused, so the link targets keep their addresses.
    if (m_Resolved == nullptr)
        m_Resolved = std::make_unique<ResolvedValues>();
    ResolvedValues& values = *m_Resolved;
    const IntShader* shader = GetCurrentShader();
    values.entriesChangeCount = gPropertyEntriesChangeCount;
    values.hasShader = shader != nullptr;
    values.active = shader != nullptr ? shader->GetActiveSheet() : nullptr;
    values.globals[0] = gGlobalPropertySheets[0];
    values.globals[1] = gGlobalPropertySheets[1];
    // Dropping the counts to zero discards the old links; the slots beyond a count are not read.
    values.linkCount = 0;
    values.vectorLinkCount = 0;

    ResolvedValues::Builder find(values);
    find(alphaReference, values.alphaReference);
    find(shininess, values.shininess);
    find(depthOffsetFactor, values.depthOffsetFactor);
    find(depthOffsetUnits, values.depthOffsetUnits);
    find(fogStart, values.fogStart);
    find(fogEnd, values.fogEnd);
    find(fogDensity, values.fogDensity);
    find(fogModeValue, values.fogModeValue);
    find(fogColor, values.fogColor);
    // The index order must match the argument order of SetMaterial in Apply. Four floats are
    // written starting at r, which relies on g, b and a following it.
    find(ambient, &values.material[0].r);
    find(diffuse, &values.material[1].r);
    find(specular, &values.material[2].r);
    find(emission, &values.material[3].r);
    find(color, values.color);
    find(blendColor, &values.blendColor.r);
    return values;
}

// With the kept object gone, the next ResolveValues goes to FindValues, the only place where
// literals are copied.
void PassState::ForgetResolvedValues() const
{
    m_Resolved.reset();
}

bool PassState::Apply() const
{
    GfxDevice& device = GetGfxDevice();
    const std::uint32_t flags = gShaderStateFlags;

    ApplyPrograms(device, vertexPrograms.get(), fragmentPrograms.get());
    const ResolvedValues& values = ResolveValues();

    // With the bit clear no fog call is made at all, so the device keeps the fog it had.
    if (flags & kShaderStateApplyFog)
    {
        int mode = fogMode;
        if (mode == -1)
        {
            // A value of 2.7 becomes mode 2 (exp), while -0.5 or 4 becomes 0. The range is tested
            // before the cast because converting NaN or a float too large for int is undefined.
            const float value = values.fogModeValue;
            // Truncated; anything outside the four modes (NaN included) is no fog.
            mode = value >= 0.0f && value < 4.0f ? static_cast<int>(value) : 0;
        }
        if (mode != 0)
            device.EnableFog(mode, values.fogStart, values.fogEnd, values.fogDensity, values.fogColor);
        else
            device.DisableFog();
    }
    device.SetDepthState(depthWrite, depthCompare);
    device.SetDepthOffset(values.depthOffsetFactor, values.depthOffsetUnits);
    if (flags & kShaderStateApplyColorMask)
        device.SetColorMask(colorMask);
    device.SetAlphaTest(alphaCompare, values.alphaReference, alphaToMask);
    device.SetCullMode(cullMode);
    device.SetBlendFunc(blendSource, blendDestination);
    device.SetLighting(lighting, separateSpecular);
    device.SetColorMaterial(colorMaterial);
    // An unlit state with a vertex program still sends its material. With neither, the call is
    // skipped and the device keeps the previous one.
    if (lighting || vertexPrograms != nullptr)
        device.SetMaterial(values.material[0], values.material[1], values.material[2], values.material[3],
                           values.shininess);
    device.SetColor(values.color);
    device.SetBlendColor(values.blendColor);
    return true;
}

std::uint32_t GetShaderStateFlags()
{
    return gShaderStateFlags;
}

void SetShaderStateFlags(std::uint32_t bits)
{
    gShaderStateFlags |= bits;
}

// Touches only the given bits. Clearing kShaderStateApplyColorMask makes later Apply calls leave
// the mask as it stands on the device.
void ClearShaderStateFlags(std::uint32_t bits)
{
    gShaderStateFlags &= ~bits;
}

// The reference holds only until the default is replaced or deleted.
const PassState& GetDefaultPassState()
{
    if (gDefaultPassState == nullptr)
        gDefaultPassState = new PassState();
    return *gDefaultPassState;
}

const PassState& SetDefaultPassState(const PassState* state)
{
    // The copy is made before the old default is deleted, so the state passed in may be the
    // current default itself.
    PassState* replacement = state != nullptr ? new PassState(*state) : new PassState();
    // States copied from the default thus begin without vertex bindings, whatever the given state
    // had collected.
    replacement->channels = ChannelAssigns();
    delete gDefaultPassState;
    gDefaultPassState = replacement;
    return *gDefaultPassState;
}

void DeleteDefaultPassState()
{
    delete gDefaultPassState;
    // Nulling the pointer lets GetDefaultPassState build a fresh default afterwards.
    gDefaultPassState = nullptr;
}
