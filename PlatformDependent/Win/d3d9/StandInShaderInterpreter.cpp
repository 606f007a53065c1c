#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <limits>

namespace
{
struct Vec4
{
    float v[4] = {};
    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
};

constexpr int kMaxLoopIterations = 255;
constexpr int kMaxCallDepth = 4;
constexpr int kMaxExecuted = 1 << 20;

// Float to integer for a0 and loop counters: non-finite values become 0, others are
// kept inside a range no register file reaches past.
int ToInteger(float value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(value, -65536.0f, 65536.0f));
}

float DotN(const Vec4& a, const Vec4& b, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

struct Frame
{
    // Instruction index of the loop head, iterations left, and the aL to restore.
    int head;
    int remaining;
    int step;
    int savedLoop;
    bool isLoop;
};

class Machine
{
public:
    Machine(const DecodedShader& shader, ShaderRun& run)
        : m_Shader(shader), m_Run(run), m_Vertex(IsVertexShaderVersion(shader.version)),
          m_PixelOne(ShaderVersionBitOf(shader.version) == kShaderPS11)
    {
        // The device's float constants are read in place: the pixel stage runs a program per
        // pixel, so a run copies and allocates nothing for them. A program's own constants
        // (def) sit in a small table over them.
        m_ConstFCount = std::max(run.constantFCount, 256);
        if (run.constantsFSet != nullptr)
            m_ConstFKnown = std::min(run.constantFCount, static_cast<int>(run.constantsFSet->size()));
        for (int i = 0; i < 16; ++i)
        {
            for (int c = 0; c < 4; ++c)
                m_ConstI[i][c] = i < run.constantICount ? run.constantsI[i][c] : 0;
            m_ConstB[i] = i < run.constantBCount ? run.constantsB[i] != 0 : false;
        }
        for (int i = 0; i < 16; ++i)
            std::memcpy(m_Input[i].v, run.inputs[i], sizeof(float) * 4);
        if (!m_Vertex)
        {
            for (int i = 0; i < 8; ++i)
                std::memcpy(m_Texture[i].v, run.textureCoordinates[i], sizeof(float) * 4);
            if (m_PixelOne)
            {
                // Colours reach 1.x pixel shaders in [0, 1].
                for (int i = 0; i < 2; ++i)
                    for (int c = 0; c < 4; ++c)
                        m_Input[i][c] = std::clamp(m_Input[i][c], 0.0f, 1.0f);
            }
        }
    }

    bool Run()
    {
        const auto& code = m_Shader.instructions;
        bool hasFlow = false;
        // The program's own constants replace the device's.
        for (const ShaderInstruction& in : code)
        {
            const int reg = in.destination.index;
            if (in.opcode == D3DSIO_DEF && reg < m_ConstFCount)
                Define(reg, in.values);
            else if (in.opcode == D3DSIO_DEFI && reg < 16)
            {
                for (int c = 0; c < 4; ++c)
                    m_ConstI[reg][c] = static_cast<std::int32_t>(in.values[c]);
            }
            else if (in.opcode == D3DSIO_DEFB && reg < 16)
                m_ConstB[reg] = in.values[0] != 0;
            else if (in.opcode == D3DSIO_LABEL && !in.sources.empty())
                m_Labels.emplace_back(in.sources[0].index, &in - code.data());
            hasFlow = hasFlow || IsBlockInstruction(in.opcode);
        }
        if (hasFlow && !MatchBlocks())
            return Fail("unmatched flow control");
        int pc = 0;
        const int count = static_cast<int>(code.size());
        while (pc < count)
        {
            if (++m_Run.instructionsExecuted > kMaxExecuted)
                return Fail("too many instructions executed");
            int next = pc + 1;
            if (!Step(pc, next))
                return false;
            if (m_Returned)
                break;
            pc = next;
        }
        if (m_PixelOne)
            m_Run.colorOut[0][0] = m_Temp[0][0], m_Run.colorOut[0][1] = m_Temp[0][1],
            m_Run.colorOut[0][2] = m_Temp[0][2], m_Run.colorOut[0][3] = m_Temp[0][3];
        return true;
    }

private:
    bool Fail(const std::string& why)
    {
        m_Run.error = why;
        return false;
    }

    static bool IsBlockInstruction(DWORD op)
    {
        switch (op)
        {
            case D3DSIO_IF: case D3DSIO_IFC: case D3DSIO_ELSE: case D3DSIO_ENDIF: case D3DSIO_LOOP: case D3DSIO_REP:
            case D3DSIO_ENDLOOP: case D3DSIO_ENDREP: case D3DSIO_BREAK: case D3DSIO_BREAKC: case D3DSIO_BREAKP:
                return true;
            default:
                return false;
        }
    }

    // A later def of the same register replaces an earlier one.
    void Define(int reg, const DWORD values[4])
    {
        Vec4* value = const_cast<Vec4*>(Defined(reg));
        if (value == nullptr)
        {
            if (m_DefinedCount < kInlineDefinitions)
            {
                m_InlineRegisters[m_DefinedCount] = reg;
                value = &m_InlineDefinitions[m_DefinedCount];
            }
            else
            {
                m_MoreDefinitions.emplace_back(reg, Vec4());
                value = &m_MoreDefinitions.back().second;
            }
            ++m_DefinedCount;
        }
        std::memcpy(value->v, values, sizeof(float) * 4);
    }

    const Vec4* Defined(int reg) const
    {
        const int inlineCount = std::min(m_DefinedCount, kInlineDefinitions);
        for (int i = 0; i < inlineCount; ++i)
            if (m_InlineRegisters[i] == reg)
                return &m_InlineDefinitions[i];
        for (const auto& [definedRegister, value] : m_MoreDefinitions)
            if (definedRegister == reg)
                return &value;
        return nullptr;
    }

    // Pairs each opening flow instruction with its else, end or loop end.
    bool MatchBlocks()
    {
        const auto& code = m_Shader.instructions;
        m_Match.assign(code.size(), -1);
        std::vector<int> open;
        for (int i = 0; i < static_cast<int>(code.size()); ++i)
        {
            const DWORD op = code[i].opcode;
            if (op == D3DSIO_IF || op == D3DSIO_IFC || op == D3DSIO_LOOP || op == D3DSIO_REP)
                open.push_back(i);
            else if (op == D3DSIO_ELSE)
            {
                if (open.empty())
                    return false;
                m_Match[open.back()] = i;
                open.back() = i;
            }
            else if (op == D3DSIO_ENDIF || op == D3DSIO_ENDLOOP || op == D3DSIO_ENDREP)
            {
                if (open.empty())
                    return false;
                m_Match[open.back()] = i;
                m_Match[i] = open.back();
                open.pop_back();
            }
        }
        return open.empty();
    }

    Vec4* RegisterFile(DWORD type, int& count)
    {
        switch (type)
        {
            case D3DSPR_TEMP: count = 32; return m_Temp;
            case D3DSPR_INPUT: count = 16; return m_Input;
            case D3DSPR_TEXTURE: count = m_Vertex ? 0 : 8; return m_Texture;
            case D3DSPR_RASTOUT: count = 3; return m_Rast;
            case D3DSPR_ATTROUT: count = 2; return m_Attr;
            case D3DSPR_TEXCRDOUT: count = m_Vertex ? 8 : 0; return m_TexOut;
            case D3DSPR_COLOROUT: count = 4; return m_ColorOut;
            case D3DSPR_DEPTHOUT: count = 1; return &m_Depth;
            default: count = 0; return nullptr;
        }
    }

    int RelativeOffset(const ShaderParameter& p) const
    {
        if (!p.relative)
            return 0;
        if (p.relativeType == D3DSPR_LOOP)
            return m_Loop;
        return m_Address[p.relativeComponent & 3];
    }

    Vec4 ReadRaw(const ShaderParameter& p)
    {
        Vec4 value;
        const long index = static_cast<long>(p.index) + RelativeOffset(p);
        if (index < 0)
            return value;
        if (p.type == D3DSPR_CONST)
        {
            if (index >= m_ConstFCount)
                return value;
            if (const Vec4* defined = Defined(static_cast<int>(index)))
                value = *defined;
            else
            {
                if (m_Run.constantsFSet != nullptr && (index >= m_ConstFKnown || !(*m_Run.constantsFSet)[index]))
                    ++m_Run.unsetConstantReads;
                if (index < m_Run.constantFCount)
                    std::memcpy(value.v, m_Run.constantsF[index], sizeof(float) * 4);
            }
            // 1.x pixel shaders hold constants in [-1, 1] like every other value.
            if (m_PixelOne)
                for (int c = 0; c < 4; ++c)
                    value[c] = std::isnan(value[c]) ? 0.0f : std::clamp(value[c], -1.0f, 1.0f);
            return value;
        }
        if (p.type == D3DSPR_CONSTINT)
        {
            if (index < 16)
                for (int c = 0; c < 4; ++c)
                    value[c] = static_cast<float>(m_ConstI[index][c]);
            return value;
        }
        if (p.type == D3DSPR_CONSTBOOL)
        {
            if (index < 16)
                value[0] = value[1] = value[2] = value[3] = m_ConstB[index] ? 1.0f : 0.0f;
            return value;
        }
        if (p.type == D3DSPR_ADDR && m_Vertex)
        {
            for (int c = 0; c < 4; ++c)
                value[c] = static_cast<float>(m_Address[c]);
            return value;
        }
        if (p.type == D3DSPR_LOOP)
        {
            value[0] = value[1] = value[2] = value[3] = static_cast<float>(m_Loop);
            return value;
        }
        int count = 0;
        Vec4* file = RegisterFile(p.type, count);
        if (file == nullptr || index >= count)
            return value;
        return file[index];
    }

    Vec4 Read(const ShaderParameter& p, int rowOffset = 0)
    {
        ShaderParameter shifted = p;
        shifted.index += rowOffset;
        const Vec4 raw = ReadRaw(shifted);
        Vec4 v;
        for (int c = 0; c < 4; ++c)
            v[c] = raw[(p.swizzle >> (2 * c)) & 3];
        for (int c = 0; c < 4; ++c)
        {
            float& x = v[c];
            switch (p.sourceModifier)
            {
                case D3DSPSM_NEG: x = -x; break;
                case D3DSPSM_BIAS: x = x - 0.5f; break;
                case D3DSPSM_BIASNEG: x = -(x - 0.5f); break;
                case D3DSPSM_SIGN: x = 2.0f * x - 1.0f; break;
                case D3DSPSM_SIGNNEG: x = -(2.0f * x - 1.0f); break;
                case D3DSPSM_COMP: x = 1.0f - x; break;
                case D3DSPSM_X2: x = 2.0f * x; break;
                case D3DSPSM_X2NEG: x = -2.0f * x; break;
                case D3DSPSM_ABS: x = std::fabs(x); break;
                case D3DSPSM_ABSNEG: x = -std::fabs(x); break;
                case D3DSPSM_NOT: x = x != 0.0f ? 0.0f : 1.0f; break;
                default: break;
            }
        }
        return v;
    }

    // The scalar of a replicate-swizzled source (its last selected component).
    float Scalar(const ShaderParameter& p) { return Read(p)[3]; }

    struct Pending
    {
        ShaderParameter destination;
        Vec4 value;
        bool write = false;
    };

    void Write(const Pending& pending)
    {
        const ShaderParameter& d = pending.destination;
        Vec4 value = pending.value;
        const float scale = std::ldexp(1.0f, d.shift);
        for (int c = 0; c < 4; ++c)
        {
            float x = value[c] * scale;
            if ((d.resultModifier & 1) != 0)
                x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
            if (m_PixelOne)
                x = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
            value[c] = x;
        }
        if (d.type == D3DSPR_ADDR && m_Vertex)
        {
            for (int c = 0; c < 4; ++c)
            {
                if ((d.mask & (1u << c)) != 0)
                    m_Address[c] = pending.write ? ToInteger(value[c]) : m_Address[c];
            }
            return;
        }
        if (d.type == D3DSPR_PREDICATE)
            return;
        int count = 0;
        Vec4* file = RegisterFile(d.type, count);
        const long index = static_cast<long>(d.index) + RelativeOffset(d);
        if (file == nullptr || index < 0 || index >= count)
            return;
        for (int c = 0; c < 4; ++c)
        {
            if ((d.mask & (1u << c)) != 0)
                file[index][c] = value[c];
        }
        if (m_Vertex)
        {
            if (d.type == D3DSPR_RASTOUT)
                m_Run.written |= 1u << index;
            else if (d.type == D3DSPR_ATTROUT)
                m_Run.written |= 8u << index;
            else if (d.type == D3DSPR_TEXCRDOUT)
                m_Run.written |= 32u << index;
        }
    }

    void Sample(int sampler, const Vec4& coordinates, float bias, Vec4& out)
    {
        out = Vec4();
        if (m_Run.sampler)
            m_Run.sampler(sampler, coordinates.v, bias, out.v);
    }

    static bool Compare(DWORD controls, float a, float b)
    {
        switch (controls >> D3DSP_OPCODESPECIFICCONTROL_SHIFT)
        {
            case D3DSPC_GT: return a > b;
            case D3DSPC_EQ: return a == b;
            case D3DSPC_GE: return a >= b;
            case D3DSPC_LT: return a < b;
            case D3DSPC_NE: return a != b;
            case D3DSPC_LE: return a <= b;
            default: return false;
        }
    }

    // Computes an arithmetic or texture instruction's result; false when it does not run.
    bool Compute(const ShaderInstruction& in, Pending& out)
    {
        const auto& s = in.sources;
        Vec4 r;
        out.destination = in.destination;
        out.write = in.hasDestination;
        auto each = [&](auto f) {
            const Vec4 a = s.size() > 0 ? Read(s[0]) : Vec4();
            const Vec4 b = s.size() > 1 ? Read(s[1]) : Vec4();
            const Vec4 c = s.size() > 2 ? Read(s[2]) : Vec4();
            for (int i = 0; i < 4; ++i)
                r[i] = f(a[i], b[i], c[i]);
        };
        auto replicate = [&](float x) {
            for (int i = 0; i < 4; ++i)
                r[i] = x;
        };
        switch (in.opcode)
        {
            case D3DSIO_MOV: each([](float a, float, float) { return a; });
                if (m_Vertex && in.destination.type == D3DSPR_ADDR)
                {
                    // vs_1_1 loads a0 by mov, flooring.
                    for (int i = 0; i < 4; ++i)
                        r[i] = std::isfinite(r[i]) ? std::floor(r[i]) : 0.0f;
                }
                break;
            case D3DSIO_MOVA:
                each([](float a, float, float) { return std::isfinite(a) ? std::floor(a + 0.5f) : 0.0f; });
                break;
            case D3DSIO_ADD: each([](float a, float b, float) { return a + b; }); break;
            case D3DSIO_SUB: each([](float a, float b, float) { return a - b; }); break;
            case D3DSIO_MUL: each([](float a, float b, float) { return a * b; }); break;
            case D3DSIO_MAD: each([](float a, float b, float c) { return a * b + c; }); break;
            case D3DSIO_LRP: each([](float a, float b, float c) { return a * (b - c) + c; }); break;
            case D3DSIO_MIN: each([](float a, float b, float) { return a < b ? a : b; }); break;
            case D3DSIO_MAX: each([](float a, float b, float) { return a >= b ? a : b; }); break;
            case D3DSIO_SLT: each([](float a, float b, float) { return a < b ? 1.0f : 0.0f; }); break;
            case D3DSIO_SGE: each([](float a, float b, float) { return a >= b ? 1.0f : 0.0f; }); break;
            case D3DSIO_FRC: each([](float a, float, float) { return a - std::floor(a); }); break;
            case D3DSIO_ABS: each([](float a, float, float) { return std::fabs(a); }); break;
            case D3DSIO_SGN:
                each([](float a, float, float) { return a > 0.0f ? 1.0f : a < 0.0f ? -1.0f : 0.0f; });
                break;
            case D3DSIO_CMP: each([](float a, float b, float c) { return a >= 0.0f ? b : c; }); break;
            case D3DSIO_CND: each([](float a, float b, float c) { return a > 0.5f ? b : c; }); break;
            case D3DSIO_DP3: replicate(DotN(Read(s[0]), Read(s[1]), 3)); break;
            case D3DSIO_DP4: replicate(DotN(Read(s[0]), Read(s[1]), 4)); break;
            case D3DSIO_DP2ADD: replicate(DotN(Read(s[0]), Read(s[1]), 2) + Read(s[2])[0]); break;
            case D3DSIO_RCP:
            {
                const float x = Scalar(s[0]);
                replicate(x == 1.0f ? 1.0f : 1.0f / x);
                break;
            }
            case D3DSIO_RSQ:
            {
                const float x = std::fabs(Scalar(s[0]));
                replicate(x == 1.0f ? 1.0f : 1.0f / std::sqrt(x));
                break;
            }
            case D3DSIO_EXP: replicate(std::exp2(Scalar(s[0]))); break;
            case D3DSIO_LOG:
            {
                const float x = std::fabs(Scalar(s[0]));
                replicate(x == 0.0f ? -std::numeric_limits<float>::infinity() : std::log2(x));
                break;
            }
            case D3DSIO_EXPP:
            {
                const float x = Scalar(s[0]);
                if (ShaderMajorVersion(m_Shader.version) >= 2)
                    replicate(std::exp2(x));
                else
                {
                    const float whole = std::floor(x);
                    r[0] = std::exp2(whole), r[1] = x - whole, r[2] = std::exp2(x), r[3] = 1.0f;
                }
                break;
            }
            case D3DSIO_LOGP:
            {
                const float x = std::fabs(Scalar(s[0]));
                const float l = x == 0.0f ? -std::numeric_limits<float>::infinity() : std::log2(x);
                if (ShaderMajorVersion(m_Shader.version) >= 2 || x == 0.0f || !std::isfinite(x))
                    replicate(l);
                else
                {
                    int exponent = 0;
                    const float mantissa = std::frexp(x, &exponent);
                    r[0] = static_cast<float>(exponent - 1), r[1] = mantissa * 2.0f, r[2] = l, r[3] = 1.0f;
                }
                break;
            }
            case D3DSIO_POW:
                replicate(std::pow(std::fabs(Scalar(s[0])), Scalar(s[1])));
                break;
            case D3DSIO_LIT:
            {
                const Vec4 a = Read(s[0]);
                const float power = std::clamp(a[3], -127.9961f, 127.9961f);
                r[0] = 1.0f;
                r[1] = a[0] > 0.0f ? a[0] : 0.0f;
                r[2] = a[0] > 0.0f && a[1] > 0.0f ? std::pow(a[1], power) : 0.0f;
                r[3] = 1.0f;
                break;
            }
            case D3DSIO_DST:
            {
                const Vec4 a = Read(s[0]);
                const Vec4 b = Read(s[1]);
                r[0] = 1.0f, r[1] = a[1] * b[1], r[2] = a[2], r[3] = b[3];
                break;
            }
            case D3DSIO_CRS:
            {
                const Vec4 a = Read(s[0]);
                const Vec4 b = Read(s[1]);
                r[0] = a[1] * b[2] - a[2] * b[1];
                r[1] = a[2] * b[0] - a[0] * b[2];
                r[2] = a[0] * b[1] - a[1] * b[0];
                break;
            }
            case D3DSIO_NRM:
            {
                const Vec4 a = Read(s[0]);
                const float length = std::sqrt(DotN(a, a, 3));
                for (int i = 0; i < 4; ++i)
                    r[i] = a[i] / length;
                break;
            }
            case D3DSIO_SINCOS:
            {
                const float x = Scalar(s[0]);
                r = Read(in.destination.type == D3DSPR_TEMP ? in.destination : s[0]);
                r[0] = std::cos(x), r[1] = std::sin(x);
                break;
            }
            case D3DSIO_M4x4: case D3DSIO_M4x3: case D3DSIO_M3x4: case D3DSIO_M3x3: case D3DSIO_M3x2:
            {
                const int width = in.opcode == D3DSIO_M4x4 || in.opcode == D3DSIO_M4x3 ? 4 : 3;
                const int rows = in.opcode == D3DSIO_M4x4 || in.opcode == D3DSIO_M3x4 ? 4
                                 : in.opcode == D3DSIO_M3x2                             ? 2
                                                                                        : 3;
                const Vec4 a = Read(s[0]);
                for (int i = 0; i < rows; ++i)
                    r[i] = DotN(a, Read(s[1], i), width);
                break;
            }
            case D3DSIO_TEX:
            {
                if (m_PixelOne)
                {
                    // tex tN fetches from sampler N at texture coordinate N.
                    const int unit = in.destination.index & 7;
                    Vec4 coordinates;
                    std::memcpy(coordinates.v, m_Run.textureCoordinates[unit], sizeof(float) * 4);
                    Sample(unit, coordinates, 0.0f, r);
                    for (int i = 0; i < 4; ++i)
                        r[i] = std::clamp(r[i], 0.0f, 1.0f);
                    break;
                }
                Vec4 coordinates = Read(s[0]);
                float bias = 0.0f;
                if ((in.controls & D3DSI_TEXLD_PROJECT) != 0)
                {
                    for (int i = 0; i < 3; ++i)
                        coordinates[i] /= coordinates[3];
                }
                else if ((in.controls & D3DSI_TEXLD_BIAS) != 0)
                    bias = coordinates[3];
                Sample(s[1].index, coordinates, bias, r);
                break;
            }
            case D3DSIO_TEXCOORD:
            {
                const int unit = in.destination.index & 7;
                for (int i = 0; i < 3; ++i)
                    r[i] = std::clamp(m_Run.textureCoordinates[unit][i], 0.0f, 1.0f);
                r[3] = 1.0f;
                break;
            }
            case D3DSIO_TEXKILL:
            {
                const Vec4 value = ReadRaw(in.destination);
                for (int i = 0; i < 3; ++i)
                    m_Run.killed = m_Run.killed || value[i] < 0.0f;
                out.write = false;
                break;
            }
            case D3DSIO_NOP: out.write = false; break;
            default: return Fail(std::string("instruction ") + std::to_string(in.opcode) + " is not run by the stand-in");
        }
        out.value = r;
        return true;
    }

    bool Step(int pc, int& next)
    {
        const auto& code = m_Shader.instructions;
        const ShaderInstruction& in = code[pc];
        switch (in.opcode)
        {
            case D3DSIO_DCL: case D3DSIO_DEF: case D3DSIO_DEFI: case D3DSIO_DEFB: case D3DSIO_LABEL: return true;
            case D3DSIO_REP: case D3DSIO_LOOP:
            {
                const ShaderParameter& counter = in.sources[in.opcode == D3DSIO_LOOP ? 1 : 0];
                const long index = counter.index;
                const int* values = index < 16 ? m_ConstI[index] : nullptr;
                const int iterations = values == nullptr ? 0 : std::clamp(values[0], 0, kMaxLoopIterations);
                if (iterations == 0)
                {
                    next = m_Match[pc] + 1;
                    return true;
                }
                Frame frame{pc, iterations, 0, m_Loop, in.opcode == D3DSIO_LOOP};
                if (frame.isLoop)
                {
                    m_Loop = values[1];
                    frame.step = values[2];
                }
                m_Frames.push_back(frame);
                return true;
            }
            case D3DSIO_ENDREP: case D3DSIO_ENDLOOP:
            {
                if (m_Frames.empty())
                    return Fail("loop end without its loop");
                Frame& frame = m_Frames.back();
                if (--frame.remaining > 0)
                {
                    if (frame.isLoop)
                        m_Loop += frame.step;
                    next = frame.head + 1;
                    return true;
                }
                m_Loop = frame.savedLoop;
                m_Frames.pop_back();
                return true;
            }
            case D3DSIO_BREAK: case D3DSIO_BREAKC: case D3DSIO_BREAKP:
            {
                bool taken = true;
                if (in.opcode == D3DSIO_BREAKC)
                    taken = Compare(in.controls, Read(in.sources[0])[0], Read(in.sources[1])[0]);
                else if (in.opcode == D3DSIO_BREAKP)
                    taken = false;
                if (taken)
                {
                    if (m_Frames.empty())
                        return Fail("break outside a loop");
                    const Frame frame = m_Frames.back();
                    m_Loop = frame.savedLoop;
                    m_Frames.pop_back();
                    next = m_Match[frame.head] + 1;
                }
                return true;
            }
            case D3DSIO_IF: case D3DSIO_IFC:
            {
                const bool holds = in.opcode == D3DSIO_IF
                                       ? Read(in.sources[0])[0] != 0.0f
                                       : Compare(in.controls, Read(in.sources[0])[0], Read(in.sources[1])[0]);
                if (!holds)
                    next = m_Match[pc] + 1;
                return true;
            }
            case D3DSIO_ELSE:
                // Reached from the taken branch: skip to the end.
                next = m_Match[pc] + 1;
                return true;
            case D3DSIO_ENDIF: return true;
            case D3DSIO_CALL: case D3DSIO_CALLNZ:
            {
                if (in.opcode == D3DSIO_CALLNZ && Read(in.sources[1])[0] == 0.0f)
                    return true;
                if (m_Calls.size() >= kMaxCallDepth)
                    return Fail("calls nested too deeply");
                for (const auto& label : m_Labels)
                {
                    if (label.first == in.sources[0].index)
                    {
                        m_Calls.push_back(pc + 1);
                        next = static_cast<int>(label.second) + 1;
                        return true;
                    }
                }
                return Fail("call of a missing label");
            }
            case D3DSIO_RET:
                if (m_Calls.empty())
                {
                    m_Returned = true;
                    return true;
                }
                next = m_Calls.back();
                m_Calls.pop_back();
                return true;
            default: break;
        }
        Pending first;
        if (!Compute(in, first))
            return false;
        // A co-issued pair reads its sources before either result is written.
        if (pc + 1 < static_cast<int>(code.size()) && code[pc + 1].coissue)
        {
            Pending second;
            if (!Compute(code[pc + 1], second))
                return false;
            if (first.write)
                Write(first);
            if (second.write)
                Write(second);
            next = pc + 2;
            return true;
        }
        if (first.write)
            Write(first);
        return true;
    }

public:
    void Publish()
    {
        std::memcpy(m_Run.position, m_Rast[0].v, sizeof(float) * 4);
        m_Run.fog = m_Rast[1][0];
        m_Run.pointSize = m_Rast[2][0];
        for (int i = 0; i < 2; ++i)
            std::memcpy(m_Run.colors[i], m_Attr[i].v, sizeof(float) * 4);
        for (int i = 0; i < 8; ++i)
            std::memcpy(m_Run.texcoords[i], m_TexOut[i].v, sizeof(float) * 4);
        if (!m_PixelOne)
        {
            for (int i = 0; i < 4; ++i)
                std::memcpy(m_Run.colorOut[i], m_ColorOut[i].v, sizeof(float) * 4);
        }
        m_Run.depth = m_Depth[0];
    }

private:
    const DecodedShader& m_Shader;
    ShaderRun& m_Run;
    bool m_Vertex;
    bool m_PixelOne;
    static constexpr int kInlineDefinitions = 32;
    int m_ConstFCount = 0;
    // Float constants whose set flags the device gave.
    int m_ConstFKnown = 0;
    int m_InlineRegisters[kInlineDefinitions] = {};
    Vec4 m_InlineDefinitions[kInlineDefinitions];
    std::vector<std::pair<int, Vec4>> m_MoreDefinitions;
    int m_DefinedCount = 0;
    int m_ConstI[16][4] = {};
    bool m_ConstB[16] = {};
    Vec4 m_Temp[32];
    Vec4 m_Input[16];
    Vec4 m_Texture[8];
    Vec4 m_Rast[3];
    Vec4 m_Attr[2];
    Vec4 m_TexOut[8];
    Vec4 m_ColorOut[4];
    Vec4 m_Depth;
    int m_Address[4] = {};
    int m_Loop = 0;
    std::vector<Frame> m_Frames;
    std::vector<int> m_Calls;
    std::vector<int> m_Match;
    std::vector<std::pair<int, std::ptrdiff_t>> m_Labels;
    bool m_Returned = false;
};
} // namespace

bool RunShader(const DecodedShader& shader, ShaderRun& run)
{
    const unsigned bit = ShaderVersionBitOf(shader.version);
    if (bit != kShaderVS11 && bit != kShaderVS20 && bit != kShaderPS11 && bit != kShaderPS20)
    {
        run.error = "only vs_1_1, vs_2_0, ps_1_1 and ps_2_0 programs run";
        return false;
    }
    Machine machine(shader, run);
    const bool finished = machine.Run();
    machine.Publish();
    return finished;
}
