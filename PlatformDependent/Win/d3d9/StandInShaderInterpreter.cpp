#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"

#include "PlatformDependent/Win/d3d9/StandInLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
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

typedef StandInLanes Lanes;

Lanes LanesOf(const Vec4& value)
{
    return LoadStandInLanes(value.v);
}

Vec4 Vec4Of(const Lanes& lanes)
{
    Vec4 value;
    StoreStandInLanes(lanes, value.v);
    return value;
}

// The per-channel arithmetic of the instructions, written once for one float and for four
// lanes side by side.
constexpr auto kMove = [](auto a, auto, auto) { return a; };
constexpr auto kAdd = [](auto a, auto b, auto) { return a + b; };
constexpr auto kSubtract = [](auto a, auto b, auto) { return a - b; };
constexpr auto kMultiply = [](auto a, auto b, auto) { return a * b; };
constexpr auto kMultiplyAdd = [](auto a, auto b, auto c) { return a * b + c; };
constexpr auto kInterpolate = [](auto a, auto b, auto c) { return a * (b - c) + c; };
constexpr auto kMinimum = [](auto a, auto b, auto) { return a < b ? a : b; };
constexpr auto kMaximum = [](auto a, auto b, auto) { return a >= b ? a : b; };
constexpr auto kCompare = [](auto a, auto b, auto c) { return a >= 0.0f ? b : c; };
constexpr auto kCondition = [](auto a, auto b, auto c) { return a > 0.5f ? b : c; };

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
    // The program's set-up, shared by every run with the same constants: the constant
    // registers as `constants` holds them with the program's own definitions over them, its
    // labels and the pairing of its flow-control blocks.
    Machine(const DecodedShader& shader, const ShaderRun& constants)
        : m_Shader(shader), m_Vertex(IsVertexShaderVersion(shader.version)),
          m_PixelOne(ShaderVersionBitOf(shader.version) == kShaderPS11)
    {
        const ShaderRun& run = constants;
        m_ConstF.resize(std::max(run.constantFCount, 256));
        m_ConstFSet.assign(m_ConstF.size(), run.constantsFSet == nullptr);
        m_CountUnsetReads = run.constantsFSet != nullptr;
        // One copy of the whole file: the pixel stage runs a program per pixel.
        static_assert(sizeof(Vec4) == sizeof(float) * 4 && std::is_trivially_copyable_v<Vec4>,
                      "constant registers are copied as a block");
        if (run.constantFCount > 0)
            std::memcpy(static_cast<void*>(m_ConstF.data()), run.constantsF,
                        sizeof(Vec4) * static_cast<std::size_t>(run.constantFCount));
        if (run.constantsFSet != nullptr)
        {
            const int known = std::min(run.constantFCount, static_cast<int>(run.constantsFSet->size()));
            for (int i = 0; i < known; ++i)
                m_ConstFSet[i] = (*run.constantsFSet)[i];
        }
        for (int i = 0; i < 16; ++i)
        {
            for (int c = 0; c < 4; ++c)
                m_ConstI[i][c] = i < run.constantICount ? run.constantsI[i][c] : 0;
            m_ConstB[i] = i < run.constantBCount ? run.constantsB[i] != 0 : false;
        }
        const auto& code = m_Shader.instructions;
        // The program's own constants replace the device's.
        for (const ShaderInstruction& in : code)
        {
            const int reg = in.destination.index;
            if (in.opcode == D3DSIO_DEF && reg < static_cast<int>(m_ConstF.size()))
            {
                std::memcpy(m_ConstF[reg].v, in.values, sizeof(float) * 4);
                m_ConstFSet[reg] = true;
            }
            else if (in.opcode == D3DSIO_DEFI && reg < 16)
            {
                for (int c = 0; c < 4; ++c)
                    m_ConstI[reg][c] = static_cast<std::int32_t>(in.values[c]);
            }
            else if (in.opcode == D3DSIO_DEFB && reg < 16)
                m_ConstB[reg] = in.values[0] != 0;
            else if (in.opcode == D3DSIO_LABEL && !in.sources.empty())
                m_Labels.emplace_back(in.sources[0].index, &in - code.data());
        }
        m_BlocksMatch = MatchBlocks();
        // Temporaries beyond the highest one named are never read or written; nor are the
        // inputs and texture coordinates not named.
        int highest = -1;
        auto note = [this, &highest](const ShaderParameter& p) {
            auto bit = [&p](int count) {
                return p.relative ? 0xFFFFu : p.index >= 0 && p.index < count ? 1u << p.index : 0u;
            };
            if (p.type == D3DSPR_TEMP)
                highest = p.relative ? 31 : std::max(highest, std::min(p.index, 31));
            else if (p.type == D3DSPR_INPUT)
                m_InputsNamed |= bit(16);
            else if (p.type == D3DSPR_TEXTURE && !m_Vertex)
                m_TexturesNamed |= bit(8);
        };
        for (const ShaderInstruction& in : code)
        {
            note(in.destination);
            for (const ShaderParameter& source : in.sources)
                note(source);
        }
        // A program without flow control runs straight through; its declarations need no step.
        m_Straight = true;
        for (const ShaderInstruction& in : code)
        {
            switch (in.opcode)
            {
                case D3DSIO_REP: case D3DSIO_LOOP: case D3DSIO_ENDREP: case D3DSIO_ENDLOOP: case D3DSIO_BREAK:
                case D3DSIO_BREAKC: case D3DSIO_BREAKP: case D3DSIO_IF: case D3DSIO_IFC: case D3DSIO_ELSE:
                case D3DSIO_ENDIF: case D3DSIO_CALL: case D3DSIO_CALLNZ: case D3DSIO_RET: case D3DSIO_LABEL:
                    m_Straight = false;
                    break;
                case D3DSIO_DCL: case D3DSIO_DEF: case D3DSIO_DEFI: case D3DSIO_DEFB:
                    ++m_Declarations;
                    break;
                default:
                    break;
            }
        }
        // Register files the program writes are cleared before each run; the others stay
        // as constructed, zero.
        for (const ShaderInstruction& in : code)
        {
            if (in.hasDestination)
                m_WrittenFiles |= 1u << (in.destination.type & 31);
        }
        // r0 at least: 1.x pixel shaders hand it on as their colour.
        m_TempsUsed = std::max(highest + 1, 1);
        if (m_PixelOne)
        {
            // 1.x pixel shaders read constants held in [-1, 1], as ReadRaw gives them.
            m_ConstFHeld = m_ConstF;
            for (Vec4& constant : m_ConstFHeld)
                for (int c = 0; c < 4; ++c)
                    constant[c] = std::isnan(constant[c]) ? 0.0f : std::clamp(constant[c], -1.0f, 1.0f);
        }
        if (m_Straight)
            BindSteps();
    }

    // One run on the inputs of `run`, its results published there.
    bool Run(ShaderRun& run)
    {
        m_Run = &run;
        // Every register but the constants and inputs starts as zero on each run.
        std::fill(m_Temp, m_Temp + m_TempsUsed, Vec4());
        if (Writes(D3DSPR_RASTOUT))
            std::fill(std::begin(m_Rast), std::end(m_Rast), Vec4());
        if (Writes(D3DSPR_ATTROUT))
            std::fill(std::begin(m_Attr), std::end(m_Attr), Vec4());
        if (Writes(D3DSPR_TEXCRDOUT))
            std::fill(std::begin(m_TexOut), std::end(m_TexOut), Vec4());
        if (Writes(D3DSPR_COLOROUT))
            std::fill(std::begin(m_ColorOut), std::end(m_ColorOut), Vec4());
        if (Writes(D3DSPR_DEPTHOUT))
            m_Depth = Vec4();
        std::memset(m_Address, 0, sizeof(m_Address));
        m_Loop = 0;
        m_Frames.clear();
        m_Calls.clear();
        m_Returned = false;
        // The input and texture coordinate registers the program names (no other is read).
        for (int i = 0; i < 16; ++i)
        {
            if ((m_InputsNamed & (1u << i)) != 0)
                std::memcpy(m_Input[i].v, run.inputs[i], sizeof(float) * 4);
        }
        if (!m_Vertex)
        {
            for (int i = 0; i < 8; ++i)
            {
                if ((m_TexturesNamed & (1u << i)) != 0)
                    std::memcpy(m_Texture[i].v, run.textureCoordinates[i], sizeof(float) * 4);
            }
            if (m_PixelOne)
            {
                // Colours reach 1.x pixel shaders in [0, 1].
                for (int i = 0; i < 2; ++i)
                    m_Input[i] = Vec4Of(ClampStandInLanes(LanesOf(m_Input[i]), 0.0f, 1.0f));
            }
        }
        const bool finished = Execute();
        Publish();
        return finished;
    }

private:
    bool Writes(DWORD type) const { return (m_WrittenFiles & (1u << (type & 31))) != 0; }

    bool Execute()
    {
        const auto& code = m_Shader.instructions;
        if (!m_BlocksMatch)
            return Fail("unmatched flow control");
        int pc = 0;
        const int count = static_cast<int>(code.size());
        if (m_Straight)
        {
            // Each instruction once, in order: the declarations, which do nothing when run,
            // are counted without being stepped through.
            m_Run->instructionsExecuted += m_Declarations;
            for (const StraightStep& step : m_StraightSteps)
            {
                if (++m_Run->instructionsExecuted > kMaxExecuted)
                    return Fail("too many instructions executed");
                if (step.bound < 0)
                {
                    int next = step.pc + 1;
                    if (!Step(step.pc, next))
                        return false;
                    continue;
                }
                const BoundInstruction& first = m_Bound[static_cast<std::size_t>(step.bound)];
                Pending firstResult;
                if (!ComputeBound(first, firstResult))
                    return false;
                if (!step.pair)
                {
                    if (firstResult.write)
                        WriteBound(first.destination, firstResult.value);
                    continue;
                }
                // A co-issued pair reads its sources before either result is written.
                const BoundInstruction& second = m_Bound[static_cast<std::size_t>(step.bound) + 1];
                Pending secondResult;
                if (!ComputeBound(second, secondResult))
                    return false;
                if (firstResult.write)
                    WriteBound(first.destination, firstResult.value);
                if (secondResult.write)
                    WriteBound(second.destination, secondResult.value);
            }
            pc = count;
        }
        while (pc < count)
        {
            if (++m_Run->instructionsExecuted > kMaxExecuted)
                return Fail("too many instructions executed");
            int next = pc + 1;
            if (!Step(pc, next))
                return false;
            if (m_Returned)
                break;
            pc = next;
        }
        if (m_PixelOne)
            m_Run->colorOut[0][0] = m_Temp[0][0], m_Run->colorOut[0][1] = m_Temp[0][1],
            m_Run->colorOut[0][2] = m_Temp[0][2], m_Run->colorOut[0][3] = m_Temp[0][3];
        return true;
    }

    struct Pending
    {
        const ShaderParameter* destination = nullptr;
        Vec4 value;
        bool write = false;
    };

    // A straight-line program's operands found once: each source's register (and the three
    // after it, which matrix instructions read as further rows) or, for what cannot change
    // between runs (integer and boolean constants, registers past their file), a value;
    // each destination's register. A step whose operands depend on a run (relative
    // addressing, the address register, counted reads of unset constants) is interpreted.
    struct BoundSource
    {
        const Vec4* rows[4];
        DWORD swizzle = 0xE4;
        DWORD modifier = D3DSPSM_NONE;
        // Read as the register holds it: no swizzle, no modifier.
        bool plain = true;
    };
    struct BoundDestination
    {
        // Null where the write goes nowhere (the predicate, an index past the file).
        Vec4* reg = nullptr;
        // The mask's channels as lanes of all ones.
        StandInLaneMask lanes = {};
        // As Modified takes them: whether the value changes at all, its scale, saturation.
        bool modified = false;
        float scale = 1.0f;
        bool saturate = false;
        // The vertex outputs it writes, as ShaderRun::written counts them.
        unsigned written = 0;
    };
    // Instructions that bound steps compute in place; kGeneral ones go through Compute.
    enum class BoundOperation
    {
        kGeneral,
        kMov,
        kAdd,
        kSub,
        kMul,
        kMad,
        kLrp,
        kMin,
        kMax,
        kCmp,
        kCnd,
        kDp3,
        kDp4,
        // 1.x: tex tN.
        kTexUnit,
        // 2.0: texld, texldp, texldb.
        kTexLoad,
    };
    struct BoundInstruction
    {
        const ShaderInstruction* in = nullptr;
        BoundOperation operation = BoundOperation::kGeneral;
        // The sampler of a fetch.
        int sampler = 0;
        BoundSource sources[3];
        // The destination read as a source (sincos) and as it is (texkill).
        BoundSource destinationRead;
        BoundDestination destination;
    };
    struct StraightStep
    {
        int pc = 0;
        // The first of the step's bound instructions; -1 when Step interprets it.
        int bound = -1;
        bool pair = false;
    };

    struct BoundReader
    {
        const BoundInstruction& bound;
        Vec4 Source(int k, int rowOffset = 0) const
        {
            const BoundSource& source = bound.sources[k];
            return Swizzled(*source.rows[rowOffset], source.swizzle, source.modifier);
        }
        Vec4 Destination() const
        {
            return Swizzled(*bound.destinationRead.rows[0], bound.destinationRead.swizzle,
                            bound.destinationRead.modifier);
        }
        Vec4 DestinationRaw() const { return *bound.destinationRead.rows[0]; }
    };

    // Where ReadRaw would find register index `index` of the parameter's file, for reads
    // that do not depend on the run; false for the others.
    bool BindRegister(const ShaderParameter& p, long index, const Vec4*& out)
    {
        out = &m_Zero;
        if (p.relative || m_CountUnsetReads)
            return false;
        if (index < 0)
            return true;
        switch (p.type)
        {
            case D3DSPR_CONST:
                if (index < static_cast<long>(m_ConstF.size()))
                    out = m_PixelOne ? &m_ConstFHeld[index] : &m_ConstF[index];
                return true;
            case D3DSPR_CONSTINT:
            case D3DSPR_CONSTBOOL:
            {
                m_BoundValues.push_back(ReadRaw(p.index == index ? p : Shifted(p, index)));
                out = &m_BoundValues.back();
                return true;
            }
            case D3DSPR_LOOP: return false;
            default: break;
        }
        if (p.type == D3DSPR_ADDR && m_Vertex)
            return false;
        int count = 0;
        const Vec4* file = RegisterFile(p.type, count);
        if (file != nullptr && index < count)
            out = &file[index];
        return true;
    }

    static ShaderParameter Shifted(const ShaderParameter& p, long index)
    {
        ShaderParameter shifted = p;
        shifted.index = static_cast<int>(index);
        return shifted;
    }

    bool BindSource(const ShaderParameter& p, BoundSource& out)
    {
        out.swizzle = p.swizzle;
        out.modifier = p.sourceModifier;
        out.plain = p.swizzle == 0xE4 && p.sourceModifier == D3DSPSM_NONE;
        for (int row = 0; row < 4; ++row)
        {
            if (!BindRegister(p, static_cast<long>(p.index) + row, out.rows[row]))
                return false;
        }
        return true;
    }

    bool BindDestination(const ShaderParameter& d, BoundDestination& out)
    {
        if (d.relative || (d.type == D3DSPR_ADDR && m_Vertex))
            return false;
        for (int c = 0; c < 4; ++c)
            out.lanes[c] = (d.mask & (1u << c)) != 0 ? -1 : 0;
        out.saturate = (d.resultModifier & 1) != 0;
        out.scale = d.shift == 0 ? 1.0f : std::ldexp(1.0f, d.shift);
        out.modified = d.shift != 0 || out.saturate || m_PixelOne;
        if (d.type == D3DSPR_PREDICATE)
            return true;
        int count = 0;
        Vec4* file = RegisterFile(d.type, count);
        if (file == nullptr || d.index < 0 || d.index >= count)
            return true;
        out.reg = &file[d.index];
        if (m_Vertex)
        {
            if (d.type == D3DSPR_RASTOUT)
                out.written = 1u << d.index;
            else if (d.type == D3DSPR_ATTROUT)
                out.written = 8u << d.index;
            else if (d.type == D3DSPR_TEXCRDOUT)
                out.written = 32u << d.index;
        }
        return true;
    }

    bool BindInstruction(const ShaderInstruction& in, BoundInstruction& out)
    {
        out.in = &in;
        for (BoundSource& source : out.sources)
            std::fill(std::begin(source.rows), std::end(source.rows), &m_Zero);
        std::fill(std::begin(out.destinationRead.rows), std::end(out.destinationRead.rows), &m_Zero);
        if (in.sources.size() > std::size(out.sources))
            return false;
        for (std::size_t k = 0; k < in.sources.size(); ++k)
        {
            if (!BindSource(in.sources[k], out.sources[k]))
                return false;
        }
        if ((in.opcode == D3DSIO_SINCOS || in.opcode == D3DSIO_TEXKILL) &&
            !BindSource(in.destination, out.destinationRead))
            return false;
        if (in.hasDestination && !BindDestination(in.destination, out.destination))
            return false;
        out.operation = BoundOperationOf(in, out.sampler);
        return true;
    }

    BoundOperation BoundOperationOf(const ShaderInstruction& in, int& sampler) const
    {
        struct Arithmetic
        {
            DWORD opcode;
            std::size_t sources;
            BoundOperation operation;
        };
        static constexpr Arithmetic kArithmetic[] = {
            {D3DSIO_MOV, 1, BoundOperation::kMov}, {D3DSIO_ADD, 2, BoundOperation::kAdd},
            {D3DSIO_SUB, 2, BoundOperation::kSub}, {D3DSIO_MUL, 2, BoundOperation::kMul},
            {D3DSIO_MAD, 3, BoundOperation::kMad}, {D3DSIO_LRP, 3, BoundOperation::kLrp},
            {D3DSIO_MIN, 2, BoundOperation::kMin}, {D3DSIO_MAX, 2, BoundOperation::kMax},
            {D3DSIO_CMP, 3, BoundOperation::kCmp}, {D3DSIO_CND, 3, BoundOperation::kCnd},
            {D3DSIO_DP3, 2, BoundOperation::kDp3}, {D3DSIO_DP4, 2, BoundOperation::kDp4},
        };
        if (!in.hasDestination)
            return BoundOperation::kGeneral;
        for (const Arithmetic& arithmetic : kArithmetic)
        {
            if (arithmetic.opcode == in.opcode)
                return in.sources.size() == arithmetic.sources ? arithmetic.operation : BoundOperation::kGeneral;
        }
        if (in.opcode != D3DSIO_TEX || m_Vertex)
            return BoundOperation::kGeneral;
        if (m_PixelOne)
        {
            sampler = in.destination.index & 7;
            return BoundOperation::kTexUnit;
        }
        if (in.sources.size() != 2)
            return BoundOperation::kGeneral;
        sampler = in.sources[1].index;
        return BoundOperation::kTexLoad;
    }

    // A bound instruction's result, the common instructions computed here with the same
    // operations Compute makes.
    bool ComputeBound(const BoundInstruction& bound, Pending& out)
    {
        const BoundSource* s = bound.sources;
        Vec4& r = out.value;
        out.write = true;
        auto lanes = [](const BoundSource& source) {
            return source.plain ? LanesOf(*source.rows[0])
                                : SwizzledLanes(*source.rows[0], source.swizzle, source.modifier);
        };
        auto load = [&lanes](const BoundSource& source) { return Vec4Of(lanes(source)); };
        auto each2 = [&](auto f) { r = Vec4Of(f(lanes(s[0]), lanes(s[1]), Lanes{})); };
        auto each3 = [&](auto f) { r = Vec4Of(f(lanes(s[0]), lanes(s[1]), lanes(s[2]))); };
        auto replicate = [&r](float x) {
            for (int i = 0; i < 4; ++i)
                r[i] = x;
        };
        switch (bound.operation)
        {
            case BoundOperation::kMov: r = load(s[0]); return true;
            case BoundOperation::kAdd: each2(kAdd); return true;
            case BoundOperation::kSub: each2(kSubtract); return true;
            case BoundOperation::kMul: each2(kMultiply); return true;
            case BoundOperation::kMad: each3(kMultiplyAdd); return true;
            case BoundOperation::kLrp: each3(kInterpolate); return true;
            case BoundOperation::kMin: each2(kMinimum); return true;
            case BoundOperation::kMax: each2(kMaximum); return true;
            case BoundOperation::kCmp: each3(kCompare); return true;
            case BoundOperation::kCnd: each3(kCondition); return true;
            case BoundOperation::kDp3: replicate(DotN(load(s[0]), load(s[1]), 3)); return true;
            case BoundOperation::kDp4: replicate(DotN(load(s[0]), load(s[1]), 4)); return true;
            case BoundOperation::kTexUnit: SampleUnit(bound.sampler, r); return true;
            case BoundOperation::kTexLoad: SampleAt(bound.sampler, load(s[0]), bound.in->controls, r); return true;
            default: return Compute(*bound.in, BoundReader{bound}, out);
        }
    }

    // The steps of a program without flow control, as the straight run takes them: each
    // instruction but the declarations, a co-issued pair as one step.
    void BindSteps()
    {
        const auto& code = m_Shader.instructions;
        const int count = static_cast<int>(code.size());
        for (int pc = 0; pc < count;)
        {
            const DWORD opcode = code[pc].opcode;
            if (opcode == D3DSIO_DCL || opcode == D3DSIO_DEF || opcode == D3DSIO_DEFI || opcode == D3DSIO_DEFB)
            {
                ++pc;
                continue;
            }
            StraightStep step;
            step.pc = pc;
            step.pair = pc + 1 < count && code[pc + 1].coissue;
            BoundInstruction first, second;
            if (BindInstruction(code[pc], first) && (!step.pair || BindInstruction(code[pc + 1], second)))
            {
                step.bound = static_cast<int>(m_Bound.size());
                m_Bound.push_back(first);
                if (step.pair)
                    m_Bound.push_back(second);
            }
            m_StraightSteps.push_back(step);
            pc += step.pair ? 2 : 1;
        }
    }

    // Write's steps, the channels outside the mask keeping their values.
    void WriteBound(const BoundDestination& d, const Vec4& result)
    {
        if (d.reg == nullptr)
            return;
        Lanes value = LanesOf(result);
        if (d.modified)
            value = ModifiedLanes(value, d.scale, d.saturate);
        const Lanes written = d.lanes ? value : LanesOf(*d.reg);
        std::memcpy(d.reg->v, &written, sizeof(written));
        m_Run->written |= d.written;
    }

    bool Fail(const std::string& why)
    {
        m_Run->error = why;
        return false;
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
            if (index >= static_cast<long>(m_ConstF.size()))
                return value;
            if (!m_ConstFSet[index])
                ++m_Run->unsetConstantReads;
            value = m_ConstF[index];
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

    // The register a source names directly (temporaries, inputs, texture coordinates and
    // constants of programs other than 1.x pixel shaders, read without an index register);
    // null for every other read, which ReadRaw makes.
    const Vec4* DirectRegister(const ShaderParameter& p) const
    {
        if (p.relative || p.index < 0)
            return nullptr;
        switch (p.type)
        {
            case D3DSPR_TEMP: return p.index < 32 ? &m_Temp[p.index] : nullptr;
            case D3DSPR_INPUT: return p.index < 16 ? &m_Input[p.index] : nullptr;
            case D3DSPR_TEXTURE: return !m_Vertex && p.index < 8 ? &m_Texture[p.index] : nullptr;
            case D3DSPR_CONST:
                if (m_CountUnsetReads || p.index >= static_cast<int>(m_ConstF.size()))
                    return nullptr;
                return m_PixelOne ? &m_ConstFHeld[p.index] : &m_ConstF[p.index];
            default: return nullptr;
        }
    }

    Vec4 Read(const ShaderParameter& p, int rowOffset = 0)
    {
        const Vec4* direct = rowOffset == 0 ? DirectRegister(p) : nullptr;
        Vec4 raw;
        if (direct != nullptr)
            raw = *direct;
        else
        {
            ShaderParameter shifted = p;
            shifted.index += rowOffset;
            raw = ReadRaw(shifted);
        }
        return Swizzled(raw, p.swizzle, p.sourceModifier);
    }

    // A register's value as a source reads it: swizzled, then through its modifier.
    static Vec4 Swizzled(const Vec4& raw, DWORD swizzle, DWORD modifier)
    {
        return Vec4Of(SwizzledLanes(raw, swizzle, modifier));
    }

    static Lanes SwizzledLanes(const Vec4& raw, DWORD swizzle, DWORD modifier)
    {
        // The identity swizzle (x, y, z, w) keeps the register as it is.
        const Lanes v = swizzle == 0xE4 ? LanesOf(raw)
                                        : Lanes{raw[swizzle & 3], raw[(swizzle >> 2) & 3], raw[(swizzle >> 4) & 3],
                                                raw[(swizzle >> 6) & 3]};
        switch (modifier)
        {
            case D3DSPSM_NONE: return v;
            case D3DSPSM_NEG: return -v;
            case D3DSPSM_BIAS: return v - 0.5f;
            case D3DSPSM_BIASNEG: return -(v - 0.5f);
            case D3DSPSM_SIGN: return 2.0f * v - 1.0f;
            case D3DSPSM_SIGNNEG: return -(2.0f * v - 1.0f);
            case D3DSPSM_COMP: return 1.0f - v;
            case D3DSPSM_X2: return 2.0f * v;
            case D3DSPSM_X2NEG: return -2.0f * v;
            case D3DSPSM_ABS: return AbsoluteLanes(v);
            case D3DSPSM_ABSNEG: return -AbsoluteLanes(v);
            case D3DSPSM_NOT: return v != 0.0f ? Lanes{} : Lanes{1.0f, 1.0f, 1.0f, 1.0f};
            default: return v;
        }
    }

    // std::fabs in each lane: the sign bit cleared.
    static Lanes AbsoluteLanes(Lanes v)
    {
        StandInLaneMask bits;
        std::memcpy(&bits, &v, sizeof(bits));
        bits &= 0x7FFFFFFF;
        std::memcpy(&v, &bits, sizeof(v));
        return v;
    }

    // A result as its destination takes it: shifted, saturated, and held in [-1, 1] by
    // 1.x pixel shaders.
    Vec4 Modified(const Vec4& result, int shift, bool saturate) const
    {
        const float scale = shift == 0 ? 1.0f : std::ldexp(1.0f, shift);
        // Without a shift, saturation or the 1.x range the value is written as computed.
        const bool modified = shift != 0 || saturate || m_PixelOne;
        return modified ? Vec4Of(ModifiedLanes(LanesOf(result), scale, saturate)) : result;
    }

    Lanes ModifiedLanes(Lanes value, float scale, bool saturate) const
    {
        Lanes x = value * scale;
        if (saturate)
            x = HoldStandInLanes(x, 0.0f, 1.0f);
        if (m_PixelOne)
            x = HoldStandInLanes(x, -1.0f, 1.0f);
        return x;
    }

    void Write(const Pending& pending)
    {
        const ShaderParameter& d = *pending.destination;
        const Vec4 value = Modified(pending.value, d.shift, (d.resultModifier & 1) != 0);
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
                m_Run->written |= 1u << index;
            else if (d.type == D3DSPR_ATTROUT)
                m_Run->written |= 8u << index;
            else if (d.type == D3DSPR_TEXCRDOUT)
                m_Run->written |= 32u << index;
        }
    }

    void Sample(int sampler, const Vec4& coordinates, float bias, Vec4& out)
    {
        out = Vec4();
        if (m_Run->sampler)
            m_Run->sampler(sampler, coordinates.v, bias, out.v);
    }

    // A 1.x fetch: sampler `unit` at texture coordinate `unit` as interpolated, the texel
    // held in [0, 1].
    void SampleUnit(int unit, Vec4& out)
    {
        Vec4 coordinates;
        std::memcpy(coordinates.v, m_Run->textureCoordinates[unit], sizeof(float) * 4);
        Sample(unit, coordinates, 0.0f, out);
        out = Vec4Of(ClampStandInLanes(LanesOf(out), 0.0f, 1.0f));
    }

    // A 2.0 fetch (texld, texldp, texldb by its controls) at the coordinates read.
    void SampleAt(int sampler, Vec4 coordinates, DWORD controls, Vec4& out)
    {
        float bias = 0.0f;
        if ((controls & D3DSI_TEXLD_PROJECT) != 0)
        {
            for (int i = 0; i < 3; ++i)
                coordinates[i] /= coordinates[3];
        }
        else if ((controls & D3DSI_TEXLD_BIAS) != 0)
            bias = coordinates[3];
        Sample(sampler, coordinates, bias, out);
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

    // Reads an instruction's operands as the instruction names them.
    struct ParameterReader
    {
        Machine& machine;
        const ShaderInstruction& in;
        Vec4 Source(int k, int rowOffset = 0) const { return machine.Read(in.sources[k], rowOffset); }
        Vec4 Destination() const { return machine.Read(in.destination); }
        Vec4 DestinationRaw() const { return machine.ReadRaw(in.destination); }
    };

    bool Compute(const ShaderInstruction& in, Pending& out) { return Compute(in, ParameterReader{*this, in}, out); }

    // Computes an arithmetic or texture instruction's result from the operands `read`
    // gives; false when it does not run.
    template <class Reader>
    bool Compute(const ShaderInstruction& in, const Reader& read, Pending& out)
    {
        const auto& s = in.sources;
        Vec4 r;
        out.destination = &in.destination;
        out.write = in.hasDestination;
        auto each = [&](auto f) {
            const Vec4 a = s.size() > 0 ? read.Source(0) : Vec4();
            const Vec4 b = s.size() > 1 ? read.Source(1) : Vec4();
            const Vec4 c = s.size() > 2 ? read.Source(2) : Vec4();
            for (int i = 0; i < 4; ++i)
                r[i] = f(a[i], b[i], c[i]);
        };
        auto replicate = [&](float x) {
            for (int i = 0; i < 4; ++i)
                r[i] = x;
        };
        switch (in.opcode)
        {
            case D3DSIO_MOV: each(kMove);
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
            case D3DSIO_ADD: each(kAdd); break;
            case D3DSIO_SUB: each(kSubtract); break;
            case D3DSIO_MUL: each(kMultiply); break;
            case D3DSIO_MAD: each(kMultiplyAdd); break;
            case D3DSIO_LRP: each(kInterpolate); break;
            case D3DSIO_MIN: each(kMinimum); break;
            case D3DSIO_MAX: each(kMaximum); break;
            case D3DSIO_SLT: each([](float a, float b, float) { return a < b ? 1.0f : 0.0f; }); break;
            case D3DSIO_SGE: each([](float a, float b, float) { return a >= b ? 1.0f : 0.0f; }); break;
            case D3DSIO_FRC: each([](float a, float, float) { return a - std::floor(a); }); break;
            case D3DSIO_ABS: each([](float a, float, float) { return std::fabs(a); }); break;
            case D3DSIO_SGN:
                each([](float a, float, float) { return a > 0.0f ? 1.0f : a < 0.0f ? -1.0f : 0.0f; });
                break;
            case D3DSIO_CMP: each(kCompare); break;
            case D3DSIO_CND: each(kCondition); break;
            case D3DSIO_DP3: replicate(DotN(read.Source(0), read.Source(1), 3)); break;
            case D3DSIO_DP4: replicate(DotN(read.Source(0), read.Source(1), 4)); break;
            case D3DSIO_DP2ADD: replicate(DotN(read.Source(0), read.Source(1), 2) + read.Source(2)[0]); break;
            case D3DSIO_RCP:
            {
                const float x = read.Source(0)[3];
                replicate(x == 1.0f ? 1.0f : 1.0f / x);
                break;
            }
            case D3DSIO_RSQ:
            {
                const float x = std::fabs(read.Source(0)[3]);
                replicate(x == 1.0f ? 1.0f : 1.0f / std::sqrt(x));
                break;
            }
            case D3DSIO_EXP: replicate(std::exp2(read.Source(0)[3])); break;
            case D3DSIO_LOG:
            {
                const float x = std::fabs(read.Source(0)[3]);
                replicate(x == 0.0f ? -std::numeric_limits<float>::infinity() : std::log2(x));
                break;
            }
            case D3DSIO_EXPP:
            {
                const float x = read.Source(0)[3];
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
                const float x = std::fabs(read.Source(0)[3]);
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
                replicate(std::pow(std::fabs(read.Source(0)[3]), read.Source(1)[3]));
                break;
            case D3DSIO_LIT:
            {
                const Vec4 a = read.Source(0);
                const float power = std::clamp(a[3], -127.9961f, 127.9961f);
                r[0] = 1.0f;
                r[1] = a[0] > 0.0f ? a[0] : 0.0f;
                r[2] = a[0] > 0.0f && a[1] > 0.0f ? std::pow(a[1], power) : 0.0f;
                r[3] = 1.0f;
                break;
            }
            case D3DSIO_DST:
            {
                const Vec4 a = read.Source(0);
                const Vec4 b = read.Source(1);
                r[0] = 1.0f, r[1] = a[1] * b[1], r[2] = a[2], r[3] = b[3];
                break;
            }
            case D3DSIO_CRS:
            {
                const Vec4 a = read.Source(0);
                const Vec4 b = read.Source(1);
                r[0] = a[1] * b[2] - a[2] * b[1];
                r[1] = a[2] * b[0] - a[0] * b[2];
                r[2] = a[0] * b[1] - a[1] * b[0];
                break;
            }
            case D3DSIO_NRM:
            {
                const Vec4 a = read.Source(0);
                const float length = std::sqrt(DotN(a, a, 3));
                for (int i = 0; i < 4; ++i)
                    r[i] = a[i] / length;
                break;
            }
            case D3DSIO_SINCOS:
            {
                const float x = read.Source(0)[3];
                r = in.destination.type == D3DSPR_TEMP ? read.Destination() : read.Source(0);
                r[0] = std::cos(x), r[1] = std::sin(x);
                break;
            }
            case D3DSIO_M4x4: case D3DSIO_M4x3: case D3DSIO_M3x4: case D3DSIO_M3x3: case D3DSIO_M3x2:
            {
                const int width = in.opcode == D3DSIO_M4x4 || in.opcode == D3DSIO_M4x3 ? 4 : 3;
                const int rows = in.opcode == D3DSIO_M4x4 || in.opcode == D3DSIO_M3x4 ? 4
                                 : in.opcode == D3DSIO_M3x2                             ? 2
                                                                                        : 3;
                const Vec4 a = read.Source(0);
                for (int i = 0; i < rows; ++i)
                    r[i] = DotN(a, read.Source(1, i), width);
                break;
            }
            case D3DSIO_TEX:
            {
                // tex tN fetches from sampler N at texture coordinate N.
                if (m_PixelOne)
                    SampleUnit(in.destination.index & 7, r);
                else
                    SampleAt(s[1].index, read.Source(0), in.controls, r);
                break;
            }
            case D3DSIO_TEXCOORD:
            {
                const int unit = in.destination.index & 7;
                for (int i = 0; i < 3; ++i)
                    r[i] = std::clamp(m_Run->textureCoordinates[unit][i], 0.0f, 1.0f);
                r[3] = 1.0f;
                break;
            }
            case D3DSIO_TEXKILL:
            {
                const Vec4 value = read.DestinationRaw();
                for (int i = 0; i < 3; ++i)
                    m_Run->killed = m_Run->killed || value[i] < 0.0f;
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

    void Publish()
    {
        std::memcpy(m_Run->position, m_Rast[0].v, sizeof(float) * 4);
        m_Run->fog = m_Rast[1][0];
        m_Run->pointSize = m_Rast[2][0];
        for (int i = 0; i < 2; ++i)
            std::memcpy(m_Run->colors[i], m_Attr[i].v, sizeof(float) * 4);
        for (int i = 0; i < 8; ++i)
            std::memcpy(m_Run->texcoords[i], m_TexOut[i].v, sizeof(float) * 4);
        if (!m_PixelOne)
        {
            for (int i = 0; i < 4; ++i)
                std::memcpy(m_Run->colorOut[i], m_ColorOut[i].v, sizeof(float) * 4);
        }
        m_Run->depth = m_Depth[0];
    }

private:
    const DecodedShader& m_Shader;
    ShaderRun* m_Run = nullptr;
    bool m_Vertex;
    bool m_PixelOne;
    std::vector<Vec4> m_ConstF;
    // 1.x pixel shaders: the constants as they read them.
    std::vector<Vec4> m_ConstFHeld;
    std::vector<bool> m_ConstFSet;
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
    bool m_BlocksMatch = false;
    // Whether reads of constants that were never set are counted (the caller said which
    // were set); without that every constant counts as set.
    bool m_CountUnsetReads = false;
    // Temporaries the program names (all when it indexes them): only these are cleared per run.
    int m_TempsUsed = 32;
    // Input and texture coordinate registers (bit 1 << index) some instruction names.
    unsigned m_InputsNamed = 0;
    unsigned m_TexturesNamed = 0;
    // Register files (bit 1 << type) some instruction writes.
    std::uint32_t m_WrittenFiles = 0;
    // Without flow control: the instructions to step through in order, and how many
    // declarations there are besides.
    bool m_Straight = false;
    std::vector<StraightStep> m_StraightSteps;
    std::vector<BoundInstruction> m_Bound;
    // Values bound sources read (a deque keeps their addresses), and the zero register that
    // reads outside a file give.
    std::deque<Vec4> m_BoundValues;
    const Vec4 m_Zero;
    int m_Declarations = 0;
};

bool IsRunVersion(const DecodedShader& shader, ShaderRun& run)
{
    const unsigned bit = ShaderVersionBitOf(shader.version);
    if (bit != kShaderVS11 && bit != kShaderVS20 && bit != kShaderPS11 && bit != kShaderPS20)
    {
        run.error = "only vs_1_1, vs_2_0, ps_1_1 and ps_2_0 programs run";
        return false;
    }
    return true;
}
} // namespace

struct PreparedShader::Program : Machine
{
    using Machine::Machine;
};

PreparedShader::PreparedShader() = default;
PreparedShader::~PreparedShader() = default;

void PreparedShader::Prepare(const DecodedShader& shader, const ShaderRun& constants)
{
    m_Shader = &shader;
    m_Program.reset();
    ShaderRun versionCheck;
    if (IsRunVersion(shader, versionCheck))
        m_Program = std::make_unique<Program>(shader, constants);
}

bool PreparedShader::Run(ShaderRun& run)
{
    if (m_Program == nullptr)
    {
        // A program of a version that does not run says so, as RunShader does.
        if (m_Shader == nullptr || IsRunVersion(*m_Shader, run))
            run.error = "no program prepared";
        return false;
    }
    return m_Program->Run(run);
}

bool RunShader(const DecodedShader& shader, ShaderRun& run)
{
    if (!IsRunVersion(shader, run))
        return false;
    Machine machine(shader, run);
    return machine.Run(run);
}
