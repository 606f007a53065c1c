#pragma once
// Which source vertex channel feeds which vertex input of the pipeline: the
// fixed-function inputs (position, colour, normal, texture coordinates per unit) or a
// generic vertex attribute of a GPU program.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// Receives the text of a refused channel binding. The shader-language runtime installs
// its error report, which also fails a parse in progress; null restores the default,
// which logs the text as an error.
typedef void (*ChannelBindingErrorReporter)(const std::string& text);
void SetChannelBindingErrorReporter(ChannelBindingErrorReporter reporter);

// Whether the source may feed the target; a refused pair is reported as
// "Invalid channel binding (%s to %d)" with the source's name (or "<none>").
bool IsValidChannelBinding(int source, int target);

// "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"; "<none>" for any
// other value.
const char* GetShaderChannelName(int source);
// The source channel whose name equals the ASCII upper-cased text; -1 when none does.
int GetShaderChannelFromName(std::string_view name);

class ChannelAssigns
{
public:
    ChannelAssigns();

    // Binds the source to the target when the pair is valid; reports it otherwise.
    void Bind(int source, int target);
    // The target becomes unbound; the source mask is left as it is.
    void Unbind(int target);
    // Every bound target of `other` is bound here too, replacing this target's source.
    void MergeFrom(const ChannelAssigns& other);

    // The source bound to the target, or -1.
    int GetSourceForTarget(int target) const;
    // Bit t set when target t is bound.
    std::uint32_t GetTargetMask() const { return m_TargetMask; }
    // Bit s set when source s has been bound to some target.
    std::uint32_t GetSourceMask() const { return m_SourceMask; }
    bool IsEmpty() const { return m_TargetMask == 0; }

    bool operator==(const ChannelAssigns&) const = default;

private:
    std::int32_t m_Sources[kVertexCompCount];
    std::uint32_t m_TargetMask = 0;
    std::uint32_t m_SourceMask = 0;
};
