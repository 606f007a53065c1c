/*
 * Keeps, for each vertex input, the source channel bound to it, with bit masks of the bound
 * targets and of the sources used. Bind and MergeFrom both go through IsValidChannelBinding, so a
 * refused pair is reported and changes nothing. Reports go to one reporter shared by all
 * instances, or to the error log while none is set.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"

#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>

namespace
{
const char* const kShaderChannelNames[kShaderChannelCount] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1",
                                                              "TANGENT"};

ChannelBindingErrorReporter gChannelBindingErrorReporter = nullptr;

bool IsTarget(int target)
{
    return target >= 0 && target < kVertexCompCount;
}

bool IsPairAllowed(int source, int target)
{
    if (source < 0 || source >= kShaderChannelCount)
        return false;
    // Generic attributes take any real source, so this comes before the fixed-function rules.
    if (target >= kVertexCompAttrib0 && target <= kVertexCompAttrib15)
        return true;
    // The default case lets both texture coordinate channels and the tangent feed any texture
    // unit.
    switch (source)
    {
    case kShaderChannelVertex:
        return target == kVertexCompVertex;
    case kShaderChannelNormal:
        return target == kVertexCompNormal;
    case kShaderChannelColor:
        return target == kVertexCompColor;
    default:
        return target >= kVertexCompTexCoord && target <= kVertexCompTexCoord7;
    }
}
} // namespace

void SetChannelBindingErrorReporter(ChannelBindingErrorReporter reporter)
{
    gChannelBindingErrorReporter = reporter;
}

bool IsValidChannelBinding(int source, int target)
{
    if (IsPairAllowed(source, target))
        return true;
    const std::string text = FormatString("Invalid channel binding (%s to %d)", GetShaderChannelName(source), target);
    if (gChannelBindingErrorReporter)
        gChannelBindingErrorReporter(text);
    else
        ErrorString(text);
    return false;
}

const char* GetShaderChannelName(int source)
{
    if (source < 0 || source >= kShaderChannelCount)
        return "<none>";
    return kShaderChannelNames[source];
}

int GetShaderChannelFromName(std::string_view name)
{
    const std::string upper = ToUpper(name);
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        // The whole name must match: "texcoord1" finds TEXCOORD1, not TEXCOORD.
        if (upper == kShaderChannelNames[i])
            return i;
    }
    return kShaderChannelNone;
}

ChannelAssigns::ChannelAssigns()
{
    // The defaulted equality compares the whole array, so unbound entries need one fixed value.
    std::fill(std::begin(m_Sources), std::end(m_Sources), kShaderChannelNone);
}

void ChannelAssigns::Bind(int source, int target)
{
    if (!IsValidChannelBinding(source, target))
        return;
    m_Sources[target] = source;
    m_TargetMask |= 1u << target;
    m_SourceMask |= 1u << source;
}

void ChannelAssigns::Unbind(int target)
{
    if (!IsTarget(target))
        return;
    m_Sources[target] = kShaderChannelNone;
    m_TargetMask &= ~(1u << target);
}

void ChannelAssigns::MergeFrom(const ChannelAssigns& other)
{
    // Pairs bound in other have already passed the check, so merging them reports nothing.
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        if (other.m_TargetMask & (1u << target))
            Bind(other.m_Sources[target], target);
    }
}

int ChannelAssigns::GetSourceForTarget(int target) const
{
    if (!IsTarget(target))
        return kShaderChannelNone;
    return m_Sources[target];
}
