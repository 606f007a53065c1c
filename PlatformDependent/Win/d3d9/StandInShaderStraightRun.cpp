// The straight-line run of programs without flow control: at set-up each instruction's
// operands are bound to the registers they name (or to values that cannot change between
// runs), and the common instructions are computed from them in place; what cannot be bound
// is interpreted as Step interprets it. Results are those of the instruction-by-instruction
// interpretation, bit for bit (but for a NaN's sign and payload, which the compiler's operand
// order decides).

#include "PlatformDependent/Win/d3d9/StandInShaderMachine.h"

#include <cstring>
#include <iterator>

namespace standin_shader_detail
{
// Where ReadRaw would find register index `index` of the parameter's file, for reads
// that do not depend on the run; false for the others.
bool Machine::BindRegister(const ShaderParameter& p, long index, const Vec4*& out)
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

ShaderParameter Machine::Shifted(const ShaderParameter& p, long index)
{
    ShaderParameter shifted = p;
    shifted.index = static_cast<int>(index);
    return shifted;
}

bool Machine::BindSource(const ShaderParameter& p, BoundSource& out)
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

bool Machine::BindDestination(const ShaderParameter& d, BoundDestination& out)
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

bool Machine::BindInstruction(const ShaderInstruction& in, BoundInstruction& out)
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

Machine::BoundOperation Machine::BoundOperationOf(const ShaderInstruction& in, int& sampler) const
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
        {D3DSIO_RCP, 1, BoundOperation::kRcp}, {D3DSIO_RSQ, 1, BoundOperation::kRsq},
        {D3DSIO_NRM, 1, BoundOperation::kNrm},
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

inline Lanes Machine::BoundLanes(const BoundSource& source)
{
    return source.plain ? LanesOf(*source.rows[0]) : SwizzledLanes(*source.rows[0], source.swizzle, source.modifier);
}

// The same operations Compute makes, lane by lane; the dot products (and the length of nrm)
// add their channels' products in Compute's order.
inline Lanes Machine::ArithmeticLanes(const BoundInstruction& bound)
{
    const BoundSource* s = bound.sources;
    switch (bound.operation)
    {
        case BoundOperation::kMov: return BoundLanes(s[0]);
        case BoundOperation::kAdd: return kAdd(BoundLanes(s[0]), BoundLanes(s[1]), Lanes{});
        case BoundOperation::kSub: return kSubtract(BoundLanes(s[0]), BoundLanes(s[1]), Lanes{});
        case BoundOperation::kMul: return kMultiply(BoundLanes(s[0]), BoundLanes(s[1]), Lanes{});
        case BoundOperation::kMad: return kMultiplyAdd(BoundLanes(s[0]), BoundLanes(s[1]), BoundLanes(s[2]));
        case BoundOperation::kLrp: return kInterpolate(BoundLanes(s[0]), BoundLanes(s[1]), BoundLanes(s[2]));
        case BoundOperation::kMin: return kMinimum(BoundLanes(s[0]), BoundLanes(s[1]), Lanes{});
        case BoundOperation::kMax: return kMaximum(BoundLanes(s[0]), BoundLanes(s[1]), Lanes{});
        case BoundOperation::kCmp: return kCompare(BoundLanes(s[0]), BoundLanes(s[1]), BoundLanes(s[2]));
        case BoundOperation::kCnd: return kCondition(BoundLanes(s[0]), BoundLanes(s[1]), BoundLanes(s[2]));
        case BoundOperation::kDp3:
        case BoundOperation::kDp4:
        {
            const Lanes products = BoundLanes(s[0]) * BoundLanes(s[1]);
            float sum = 0.0f;
            sum += products[0];
            sum += products[1];
            sum += products[2];
            if (bound.operation == BoundOperation::kDp4)
                sum += products[3];
            return Lanes{sum, sum, sum, sum};
        }
        case BoundOperation::kRcp:
        {
            const float x = BoundLanes(s[0])[3];
            const float result = x == 1.0f ? 1.0f : 1.0f / x;
            return Lanes{result, result, result, result};
        }
        case BoundOperation::kRsq:
        {
            const float x = std::fabs(BoundLanes(s[0])[3]);
            const float result = x == 1.0f ? 1.0f : 1.0f / std::sqrt(x);
            return Lanes{result, result, result, result};
        }
        case BoundOperation::kNrm:
        {
            const Lanes a = BoundLanes(s[0]);
            const Lanes squares = a * a;
            float sum = 0.0f;
            sum += squares[0];
            sum += squares[1];
            sum += squares[2];
            return a / std::sqrt(sum);
        }
        default: return Lanes{};
    }
}

bool Machine::ComputeBound(const BoundInstruction& bound, Pending& out)
{
    out.write = true;
    switch (bound.operation)
    {
        case BoundOperation::kTexUnit: SampleUnit(bound.sampler, out.value); return true;
        case BoundOperation::kTexLoad:
            SampleAt(bound.sampler, Vec4Of(BoundLanes(bound.sources[0])), bound.in->controls, out.value);
            return true;
        default: return Compute(*bound.in, BoundReader{bound}, out);
    }
}

// The steps of a program without flow control, as the straight run takes them: each
// instruction but the declarations, a co-issued pair as one step.
void Machine::BindSteps()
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
inline void Machine::WriteBound(const BoundDestination& d, Lanes value)
{
    if (d.reg == nullptr)
        return;
    if (d.modified)
        value = ModifiedLanes(value, d.scale, d.saturate);
    const Lanes written = d.lanes ? value : LanesOf(*d.reg);
    StoreFloatLanes(written, d.reg->v);
    if (d.written != 0)
        m_Run->written |= d.written;
}

// Each step in order, bound ones computed from their bound operands, the others
// interpreted. Arithmetic results stay in registers; fetches and interpreted instructions
// leave theirs in m_StepResults.
bool Machine::RunStraight()
{
    // Each instruction once, in order: the declarations, which do nothing when run,
    // are counted without being stepped through.
    ShaderRun& run = *m_Run;
    run.instructionsExecuted += m_Declarations;
    const BoundInstruction* bound = m_Bound.data();
    for (const StraightStep& step : m_StraightSteps)
    {
        if (++run.instructionsExecuted > kMaxExecuted)
            return Fail("too many instructions executed");
        if (step.bound < 0)
        {
            int next = step.pc + 1;
            if (!Step(step.pc, next))
                return false;
            continue;
        }
        const BoundInstruction& first = bound[step.bound];
        Lanes firstValue = {};
        bool firstWrite = true;
        if (IsBoundArithmetic(first.operation))
            firstValue = ArithmeticLanes(first);
        else
        {
            if (!ComputeBound(first, m_StepResults[0]))
                return false;
            firstValue = LanesOf(m_StepResults[0].value);
            firstWrite = m_StepResults[0].write;
        }
        if (!step.pair)
        {
            if (firstWrite)
                WriteBound(first.destination, firstValue);
            continue;
        }
        // A co-issued pair reads its sources before either result is written.
        const BoundInstruction& second = bound[step.bound + 1];
        Lanes secondValue = {};
        bool secondWrite = true;
        if (IsBoundArithmetic(second.operation))
            secondValue = ArithmeticLanes(second);
        else
        {
            if (!ComputeBound(second, m_StepResults[1]))
                return false;
            secondValue = LanesOf(m_StepResults[1].value);
            secondWrite = m_StepResults[1].write;
        }
        if (firstWrite)
            WriteBound(first.destination, firstValue);
        if (secondWrite)
            WriteBound(second.destination, secondValue);
    }
    return true;
}
} // namespace standin_shader_detail
