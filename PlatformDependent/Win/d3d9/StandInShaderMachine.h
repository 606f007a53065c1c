#pragma once
// The machine that runs one vs_1_1, vs_2_0, ps_1_1 or ps_2_0 program: its register files,
// constants and flow-control state. StandInShaderMachine.cpp sets a program up and
// interprets it instruction by instruction (flow control, every instruction);
// StandInShaderStraightRun.cpp runs programs without flow control through operands bound
// once at set-up. Private to the interpreter (StandInShaderInterpreter.h is its interface).

#include "Runtime/Math/FloatLanes.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace standin_shader_detail
{
// Aligned as four lanes are, so that a register reads and writes as one 16-byte access.
struct alignas(16) Vec4
{
    float v[4] = {};
    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
};

typedef FloatLanes Lanes;

inline Lanes LanesOf(const Vec4& value)
{
    return LoadFloatLanes(value.v);
}

inline Vec4 Vec4Of(const Lanes& lanes)
{
    Vec4 value;
    StoreFloatLanes(lanes, value.v);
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
inline int ToInteger(float value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(value, -65536.0f, 65536.0f));
}

inline float DotN(const Vec4& a, const Vec4& b, int n)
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
    Machine(const DecodedShader& shader, const ShaderRun& constants);
    // The bound steps point into this machine's own registers, so a copy would work on the
    // original's.
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    // One run on the inputs of `run`, its results published there.
    bool Run(ShaderRun& run);

private:
    struct Pending
    {
        const ShaderParameter* destination = nullptr;
        Vec4 value;
        bool write = false;
    };

    bool Writes(DWORD type) const { return (m_WrittenFiles & (1u << (type & 31))) != 0; }
    bool Execute();
    bool Fail(const std::string& why);
    // Pairs each opening flow instruction with its else, end or loop end.
    bool MatchBlocks();
    Vec4* RegisterFile(DWORD type, int& count);
    int RelativeOffset(const ShaderParameter& p) const;
    Vec4 ReadRaw(const ShaderParameter& p);
    // The register a source names directly (temporaries, inputs, texture coordinates and
    // constants of programs other than 1.x pixel shaders, read without an index register);
    // null for every other read, which ReadRaw makes.
    const Vec4* DirectRegister(const ShaderParameter& p) const;
    Vec4 Read(const ShaderParameter& p, int rowOffset = 0);
    // A register's value as a source reads it: swizzled, then through its modifier.
    static Vec4 Swizzled(const Vec4& raw, DWORD swizzle, DWORD modifier);
    // Inline, with the other lane operations: the straight run makes them for every operand.
    [[gnu::always_inline]] static Lanes SwizzledLanes(const Vec4& raw, DWORD swizzle, DWORD modifier);
    // std::fabs in each lane: the sign bit cleared.
    [[gnu::always_inline]] static Lanes AbsoluteLanes(Lanes v);
    // A result as its destination takes it: shifted, saturated, and held in [-1, 1] by
    // 1.x pixel shaders.
    Vec4 Modified(const Vec4& result, int shift, bool saturate) const;
    [[gnu::always_inline]] Lanes ModifiedLanes(Lanes value, float scale, bool saturate) const;
    void Write(const Pending& pending);
    void Sample(int sampler, const Vec4& coordinates, float bias, Vec4& out);
    // A 1.x fetch: sampler `unit` at texture coordinate `unit` as interpolated, the texel
    // held in [0, 1].
    void SampleUnit(int unit, Vec4& out);
    // A 2.0 fetch (texld, texldp, texldb by its controls) at the coordinates read.
    void SampleAt(int sampler, Vec4 coordinates, DWORD controls, Vec4& out);
    static bool Compare(DWORD controls, float a, float b);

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
    bool Compute(const ShaderInstruction& in, const Reader& read, Pending& out);
    bool Step(int pc, int& next);
    void Publish();

    // The straight-line run (StandInShaderStraightRun.cpp).
    //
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
        FloatLaneMask lanes = {};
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
        kRcp,
        kRsq,
        kNrm,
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

    // Reads a bound instruction's operands.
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

    bool RunStraight();
    // Where ReadRaw would find register index `index` of the parameter's file, for reads
    // that do not depend on the run; false for the others.
    bool BindRegister(const ShaderParameter& p, long index, const Vec4*& out);
    static ShaderParameter Shifted(const ShaderParameter& p, long index);
    bool BindSource(const ShaderParameter& p, BoundSource& out);
    bool BindDestination(const ShaderParameter& d, BoundDestination& out);
    bool BindInstruction(const ShaderInstruction& in, BoundInstruction& out);
    BoundOperation BoundOperationOf(const ShaderInstruction& in, int& sampler) const;
    // A bound source as the instruction reads it.
    [[gnu::always_inline]] static Lanes BoundLanes(const BoundSource& source);
    // Whether ArithmeticLanes computes the operation (the others are fetches and kGeneral).
    static bool IsBoundArithmetic(BoundOperation operation)
    {
        return operation != BoundOperation::kGeneral && operation != BoundOperation::kTexUnit &&
               operation != BoundOperation::kTexLoad;
    }
    // The result of a bound arithmetic instruction, with the same operations Compute makes;
    // computed in registers, as it runs for every instruction of every pixel.
    [[gnu::always_inline]] static Lanes ArithmeticLanes(const BoundInstruction& bound);
    // The result of a bound fetch, or of an instruction Compute computes; false when it does
    // not run.
    bool ComputeBound(const BoundInstruction& bound, Pending& out);
    // The steps of a program without flow control, as the straight run takes them: each
    // instruction but the declarations, a co-issued pair as one step.
    void BindSteps();
    // Write's steps, the channels outside the mask keeping their values.
    [[gnu::always_inline]] void WriteBound(const BoundDestination& d, Lanes value);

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
    // The same registers' indices, in order: what each run copies in.
    int m_NamedInputs[16] = {};
    int m_NamedInputCount = 0;
    int m_NamedTextures[8] = {};
    int m_NamedTextureCount = 0;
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
    // The results of a step's fetches and interpreted instructions (two for a co-issued pair).
    Pending m_StepResults[2];
    int m_Declarations = 0;
};

// A register's value as a source reads it: swizzled, then through its modifier.
inline Lanes Machine::SwizzledLanes(const Vec4& raw, DWORD swizzle, DWORD modifier)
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
inline Lanes Machine::AbsoluteLanes(Lanes v)
{
    FloatLaneMask bits;
    std::memcpy(&bits, &v, sizeof(bits));
    bits &= 0x7FFFFFFF;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

inline Lanes Machine::ModifiedLanes(Lanes value, float scale, bool saturate) const
{
    Lanes x = value * scale;
    if (saturate)
        x = HoldFloatLanes(x, 0.0f, 1.0f);
    if (m_PixelOne)
        x = HoldFloatLanes(x, -1.0f, 1.0f);
    return x;
}
} // namespace standin_shader_detail
