#include "Runtime/Mono/AssemblyMethodBodyCheck.h"

#include "Runtime/Mono/AssemblyMetadataSchema.h"

#include <array>
#include <initializer_list>

namespace
{
using namespace assembly_metadata;

enum Operand : std::uint8_t
{
    kUndefined,
    kNoOperand,
    kInt8,
    kInt16,
    kInt32,
    kInt64,
    kBranch8,
    kBranch32,
    kSwitch,
    kMethodToken,
    kFieldToken,
    kTypeToken,
    kAnyMemberToken,
    kStringToken,
    kSignatureToken,
};

struct OpcodeRange
{
    std::uint8_t first;
    std::uint8_t last;
    Operand operand;
};

// Opcodes that are not listed are undefined.
constexpr OpcodeRange kOneByteOpcodes[] = {
    {0x00, 0x0D, kNoOperand},     // nop, break, ldarg.0 .. stloc.3
    {0x0E, 0x13, kInt8},          // ldarg.s, ldarga.s, starg.s, ldloc.s, ldloca.s, stloc.s
    {0x14, 0x1E, kNoOperand},     // ldnull, ldc.i4.m1 .. ldc.i4.8
    {0x1F, 0x1F, kInt8},          // ldc.i4.s
    {0x20, 0x20, kInt32},         // ldc.i4
    {0x21, 0x21, kInt64},         // ldc.i8
    {0x22, 0x22, kInt32},         // ldc.r4
    {0x23, 0x23, kInt64},         // ldc.r8
    {0x25, 0x26, kNoOperand},     // dup, pop
    {0x27, 0x28, kMethodToken},   // jmp, call
    {0x29, 0x29, kSignatureToken}, // calli
    {0x2A, 0x2A, kNoOperand},     // ret
    {0x2B, 0x37, kBranch8},       // br.s .. blt.un.s
    {0x38, 0x44, kBranch32},      // br .. blt.un
    {0x45, 0x45, kSwitch},        // switch
    {0x46, 0x6E, kNoOperand},     // ldind.*, stind.*, arithmetic, conv.*
    {0x6F, 0x6F, kMethodToken},   // callvirt
    {0x70, 0x71, kTypeToken},     // cpobj, ldobj
    {0x72, 0x72, kStringToken},   // ldstr
    {0x73, 0x73, kMethodToken},   // newobj
    {0x74, 0x75, kTypeToken},     // castclass, isinst
    {0x76, 0x76, kNoOperand},     // conv.r.un
    {0x79, 0x79, kTypeToken},     // unbox
    {0x7A, 0x7A, kNoOperand},     // throw
    {0x7B, 0x80, kFieldToken},    // ldfld, ldflda, stfld, ldsfld, ldsflda, stsfld
    {0x81, 0x81, kTypeToken},     // stobj
    {0x82, 0x8B, kNoOperand},     // conv.ovf.*.un
    {0x8C, 0x8D, kTypeToken},     // box, newarr
    {0x8E, 0x8E, kNoOperand},     // ldlen
    {0x8F, 0x8F, kTypeToken},     // ldelema
    {0x90, 0xA2, kNoOperand},     // ldelem.*, stelem.*
    {0xA3, 0xA5, kTypeToken},     // ldelem, stelem, unbox.any
    {0xB3, 0xBA, kNoOperand},     // conv.ovf.i1 .. conv.ovf.u8
    {0xC2, 0xC2, kTypeToken},     // refanyval
    {0xC3, 0xC3, kNoOperand},     // ckfinite
    {0xC6, 0xC6, kTypeToken},     // mkrefany
    {0xD0, 0xD0, kAnyMemberToken}, // ldtoken
    {0xD1, 0xDC, kNoOperand},     // conv.u2 .. sub.ovf.un, endfinally
    {0xDD, 0xDD, kBranch32},      // leave
    {0xDE, 0xDE, kBranch8},       // leave.s
    {0xDF, 0xE0, kNoOperand},     // stind.i, conv.u
};

// The second byte of the opcodes prefixed with 0xFE.
constexpr OpcodeRange kTwoByteOpcodes[] = {
    {0x00, 0x05, kNoOperand},   // arglist, ceq, cgt, cgt.un, clt, clt.un
    {0x06, 0x07, kMethodToken}, // ldftn, ldvirtftn
    {0x09, 0x0E, kInt16},       // ldarg, ldarga, starg, ldloc, ldloca, stloc
    {0x0F, 0x0F, kNoOperand},   // localloc
    {0x11, 0x11, kNoOperand},   // endfilter
    {0x12, 0x12, kInt8},        // unaligned.
    {0x13, 0x14, kNoOperand},   // volatile., tail.
    {0x15, 0x16, kTypeToken},   // initobj, constrained.
    {0x17, 0x18, kNoOperand},   // cpblk, initblk
    {0x19, 0x19, kInt8},        // no.
    {0x1A, 0x1A, kNoOperand},   // rethrow
    {0x1C, 0x1C, kTypeToken},   // sizeof
    {0x1D, 0x1E, kNoOperand},   // refanytype, readonly.
};

template <std::size_t kCount>
constexpr std::array<Operand, 256> OperandsByOpcode(const OpcodeRange (&ranges)[kCount])
{
    std::array<Operand, 256> operands{};
    for (const OpcodeRange& range : ranges)
    {
        for (unsigned opcode = range.first; opcode <= range.last; ++opcode)
            operands[opcode] = range.operand;
    }
    return operands;
}

constexpr std::array<Operand, 256> kOneByteOperands = OperandsByOpcode(kOneByteOpcodes);
constexpr std::array<Operand, 256> kTwoByteOperands = OperandsByOpcode(kTwoByteOpcodes);
constexpr std::uint8_t kTwoByteOpcodePrefix = 0xFE;
constexpr std::uint8_t kUserStringTable = 0x70;

std::uint64_t OperandSize(Operand operand)
{
    switch (operand)
    {
    case kUndefined:
    case kNoOperand:
        return 0;
    case kInt8:
    case kBranch8:
        return 1;
    case kInt16:
        return 2;
    case kInt64:
        return 8;
    default:
        // Switch: its target count; the targets follow.
        return 4;
    }
}

// Reads little-endian values of up to 4 bytes; every read fails rather than pass the end.
class ByteCursor
{
public:
    ByteCursor(const unsigned char* data, std::uint64_t size) : m_Data(data), m_Size(size) {}

    bool Has(std::uint64_t at, std::uint64_t length) const { return at <= m_Size && length <= m_Size - at; }
    std::uint32_t Value(std::uint64_t at, std::uint64_t length) const
    {
        std::uint32_t value = 0;
        for (std::uint64_t i = 0; i < length; ++i)
            value |= static_cast<std::uint32_t>(m_Data[at + i]) << (8 * i);
        return value;
    }
    bool Read(std::uint64_t at, std::uint64_t length, std::uint32_t& value) const
    {
        if (!Has(at, length))
            return false;
        value = Value(at, length);
        return true;
    }

private:
    const unsigned char* m_Data;
    std::uint64_t m_Size;
};

class BodyChecker
{
public:
    BodyChecker(const unsigned char* body, std::uint64_t room, std::uint32_t rva, const MethodBodyTokenRanges& ranges,
                MethodBodyLayout* layout)
        : m_Body(body, room), m_RVA(rva), m_Ranges(ranges), m_Layout(layout)
    {
    }

    bool Check() { return Header() && Code() && BranchTargets() && ExceptionSections(); }

private:
    bool Header();
    bool Code();
    bool Instruction(std::uint64_t& at);
    bool BranchTargets() const;
    bool ExceptionSections();
    bool Clause(std::uint64_t at, bool fat);
    bool BlocksNest() const;
    bool IsToken(std::uint32_t token, std::initializer_list<TableID> tables) const;
    bool IsStringToken(std::uint32_t token) const;
    bool IsTokenOf(Operand operand, std::uint32_t token) const;
    bool IsStart(std::uint64_t offset) const { return offset <= m_CodeSize && m_Starts[offset]; }

    ByteCursor m_Body;
    std::uint32_t m_RVA;
    const MethodBodyTokenRanges& m_Ranges;
    MethodBodyLayout* m_Layout;
    std::uint64_t m_HeaderSize = 0;
    std::uint64_t m_CodeSize = 0;
    bool m_MoreSections = false;
    // By code offset (one past the last included): whether an instruction starts there;
    // the code's end counts as one, so blocks may end with the code.
    std::vector<bool> m_Starts;
    std::vector<std::int64_t> m_Targets;
    // The protected, filter and handler blocks of the clauses, [start, end) in the code.
    struct Block
    {
        std::uint64_t start;
        std::uint64_t end;
        std::size_t clause;
        bool isTry;
    };
    std::vector<Block> m_Blocks;
    std::size_t m_Clauses = 0;
};

bool BodyChecker::Header()
{
    std::uint32_t first;
    if (!m_Body.Read(0, 1, first))
        return false;
    constexpr std::uint32_t kFormatMask = 0x3, kTinyFormat = 0x2, kFatFormat = 0x3;
    constexpr std::uint32_t kFatHeaderSize = 12, kFatHeaderWords = 3, kMoreSections = 0x8;
    if ((first & kFormatMask) == kTinyFormat)
    {
        m_HeaderSize = 1;
        m_CodeSize = first >> 2;
    }
    else if ((first & kFormatMask) == kFatFormat)
    {
        std::uint32_t flags, codeSize, localsToken;
        if (!m_Body.Read(0, 2, flags) || !m_Body.Read(4, 4, codeSize) || !m_Body.Read(8, 4, localsToken))
            return false;
        if ((flags >> 12) != kFatHeaderWords || (localsToken != 0 && !IsToken(localsToken, {kStandAloneSig})))
            return false;
        m_HeaderSize = kFatHeaderSize;
        m_CodeSize = codeSize;
        m_MoreSections = (flags & kMoreSections) != 0;
    }
    else
        return false;
    return m_Body.Has(m_HeaderSize, m_CodeSize);
}

bool BodyChecker::Code()
{
    m_Starts.assign(m_CodeSize + 1, false);
    m_Starts[m_CodeSize] = true;
    std::uint64_t at = 0;
    while (at < m_CodeSize)
    {
        if (!Instruction(at))
            return false;
    }
    return true;
}

bool BodyChecker::Instruction(std::uint64_t& at)
{
    const std::uint64_t start = at;
    const std::uint64_t end = m_HeaderSize + m_CodeSize;
    m_Starts[start] = true;
    std::uint32_t opcode = m_Body.Value(m_HeaderSize + at++, 1);
    Operand operand = kOneByteOperands[opcode];
    if (opcode == kTwoByteOpcodePrefix)
    {
        if (at >= m_CodeSize)
            return false;
        const std::uint32_t second = m_Body.Value(m_HeaderSize + at++, 1);
        operand = kTwoByteOperands[second];
        opcode = (opcode << 8) | second;
    }
    if (operand == kUndefined)
        return false;
    const std::uint64_t operandAt = m_HeaderSize + at;
    std::uint64_t operandSize = OperandSize(operand);
    if (operandSize > end - operandAt)
        return false;
    // The 8-byte operands are constants, never read.
    const std::uint32_t value = operandSize <= 4 ? m_Body.Value(operandAt, operandSize) : 0;
    std::uint64_t next = at + operandSize;
    switch (operand)
    {
    case kBranch8:
        m_Targets.push_back(static_cast<std::int64_t>(next) + static_cast<std::int8_t>(value));
        break;
    case kBranch32:
        m_Targets.push_back(static_cast<std::int64_t>(next) + static_cast<std::int32_t>(value));
        break;
    case kSwitch:
    {
        // Targets are relative to the end of the whole table.
        if (value > (m_CodeSize - next) / 4)
            return false;
        operandSize += std::uint64_t(4) * value;
        const std::uint64_t tableAt = operandAt + 4;
        next += std::uint64_t(4) * value;
        for (std::uint32_t i = 0; i < value; ++i)
            m_Targets.push_back(static_cast<std::int64_t>(next) +
                                static_cast<std::int32_t>(m_Body.Value(tableAt + std::uint64_t(4) * i, 4)));
        break;
    }
    case kMethodToken:
    case kFieldToken:
    case kTypeToken:
    case kAnyMemberToken:
    case kStringToken:
    case kSignatureToken:
        if (!IsTokenOf(operand, value))
            return false;
        break;
    default:
        break;
    }
    if (m_Layout != nullptr)
        m_Layout->instructions.push_back({static_cast<std::size_t>(m_HeaderSize + start),
                                          static_cast<std::uint16_t>(opcode), static_cast<std::size_t>(operandAt),
                                          static_cast<std::size_t>(operandSize)});
    at = next;
    return true;
}

bool BodyChecker::BranchTargets() const
{
    // A branch leads to an instruction of the body, never to its end.
    for (std::int64_t target : m_Targets)
    {
        if (target < 0 || static_cast<std::uint64_t>(target) >= m_CodeSize || !m_Starts[target])
            return false;
    }
    return true;
}

bool BodyChecker::ExceptionSections()
{
    constexpr std::uint32_t kExceptionTable = 0x01, kFatSection = 0x40, kMoreSectionsFollow = 0x80;
    std::uint64_t at = m_HeaderSize + m_CodeSize;
    bool more = m_MoreSections;
    while (more)
    {
        // Sections start on 4-byte boundaries of the image's addresses.
        at = ((m_RVA + at + 3) & ~std::uint64_t(3)) - m_RVA;
        std::uint32_t kind, smallSize, fatSize;
        if (!m_Body.Read(at, 1, kind) || !m_Body.Read(at + 1, 1, smallSize) || !m_Body.Read(at + 1, 3, fatSize))
            return false;
        const bool fat = (kind & kFatSection) != 0;
        const std::uint64_t size = fat ? fatSize : smallSize;
        if (size < 4 || !m_Body.Has(at, size))
            return false;
        if (kind & kExceptionTable)
        {
            const std::uint64_t clauseSize = fat ? 24 : 12;
            for (std::uint64_t clause = at + 4; clause + clauseSize <= at + size; clause += clauseSize)
            {
                if (!Clause(clause, fat))
                    return false;
            }
        }
        more = (kind & kMoreSectionsFollow) != 0;
        at += size;
    }
    if (!BlocksNest())
        return false;
    if (m_Layout != nullptr)
    {
        m_Layout->headerSize = static_cast<std::size_t>(m_HeaderSize);
        m_Layout->codeSize = static_cast<std::size_t>(m_CodeSize);
        m_Layout->size = static_cast<std::size_t>(at);
    }
    return true;
}

bool BodyChecker::Clause(std::uint64_t at, bool fat)
{
    const ByteCursor& body = m_Body;
    constexpr std::uint32_t kCatch = 0, kFilter = 1;
    std::uint32_t kind, tryOffset, tryLength, handlerOffset, handlerLength, classOrFilter;
    if (fat)
    {
        kind = body.Value(at, 4);
        tryOffset = body.Value(at + 4, 4);
        tryLength = body.Value(at + 8, 4);
        handlerOffset = body.Value(at + 12, 4);
        handlerLength = body.Value(at + 16, 4);
        classOrFilter = body.Value(at + 20, 4);
    }
    else
    {
        kind = body.Value(at, 2);
        tryOffset = body.Value(at + 2, 2);
        tryLength = body.Value(at + 4, 1);
        handlerOffset = body.Value(at + 5, 2);
        handlerLength = body.Value(at + 7, 1);
        classOrFilter = body.Value(at + 8, 4);
    }
    // Blocks start at an instruction and end at one or at the code's end.
    const std::uint64_t tryEnd = std::uint64_t(tryOffset) + tryLength;
    const std::uint64_t handlerEnd = std::uint64_t(handlerOffset) + handlerLength;
    if (tryOffset >= m_CodeSize || handlerOffset >= m_CodeSize || !IsStart(tryOffset) || !IsStart(tryEnd) ||
        !IsStart(handlerOffset) || !IsStart(handlerEnd))
        return false;
    if (kind == kCatch && !IsToken(classOrFilter, {kTypeDef, kTypeRef, kTypeSpec}))
        return false;
    if (kind == kFilter && (classOrFilter >= handlerOffset || !IsStart(classOrFilter)))
        return false;
    m_Blocks.push_back({tryOffset, tryEnd, m_Clauses, true});
    m_Blocks.push_back({handlerOffset, handlerEnd, m_Clauses, false});
    // A filter runs from its start up to its handler.
    if (kind == kFilter)
        m_Blocks.push_back({classOrFilter, handlerOffset, m_Clauses, false});
    ++m_Clauses;
    return true;
}

bool BodyChecker::BlocksNest() const
{
    // The compiler builds its regions as a tree: blocks are disjoint or nested. A clause's
    // own blocks are disjoint; clauses that protect the same code share their try block.
    for (std::size_t i = 0; i < m_Blocks.size(); ++i)
    {
        const Block& a = m_Blocks[i];
        for (std::size_t j = i + 1; j < m_Blocks.size(); ++j)
        {
            const Block& b = m_Blocks[j];
            if (a.start >= a.end || b.start >= b.end || a.end <= b.start || b.end <= a.start)
                continue;
            if (a.clause == b.clause)
                return false;
            if (a.start == b.start && a.end == b.end && !(a.isTry && b.isTry))
                return false;
            const bool aInB = b.start <= a.start && a.end <= b.end;
            const bool bInA = a.start <= b.start && b.end <= a.end;
            if (!aInB && !bInA)
                return false;
        }
    }
    return true;
}

bool BodyChecker::IsToken(std::uint32_t token, std::initializer_list<TableID> tables) const
{
    const std::uint32_t row = token & 0xFFFFFF;
    for (TableID table : tables)
    {
        if ((token >> 24) == table)
            return row >= 1 && row <= m_Ranges.tableRows[table];
    }
    return false;
}

bool BodyChecker::IsStringToken(std::uint32_t token) const
{
    return (token >> 24) == kUserStringTable &&
           IsBlobInHeap(m_Ranges.userStrings, m_Ranges.userStringsSize, token & 0xFFFFFF);
}

bool BodyChecker::IsTokenOf(Operand operand, std::uint32_t token) const
{
    switch (operand)
    {
    case kMethodToken:
        return IsToken(token, {kMethodDef, kMemberRef, kMethodSpec});
    case kFieldToken:
        return IsToken(token, {kField, kMemberRef});
    case kTypeToken:
        return IsToken(token, {kTypeDef, kTypeRef, kTypeSpec});
    case kAnyMemberToken:
        return IsToken(token, {kTypeDef, kTypeRef, kTypeSpec, kMethodDef, kField, kMemberRef, kMethodSpec});
    case kStringToken:
        return IsStringToken(token);
    case kSignatureToken:
        return IsToken(token, {kStandAloneSig});
    default:
        return false;
    }
}
} // namespace

bool CheckMethodBody(const unsigned char* body, std::uint64_t room, std::uint32_t rva,
                     const MethodBodyTokenRanges& ranges, MethodBodyLayout* layout)
{
    if (layout != nullptr)
        *layout = MethodBodyLayout();
    BodyChecker checker(body, room, rva, ranges, layout);
    if (checker.Check())
        return true;
    if (layout != nullptr)
        *layout = MethodBodyLayout();
    return false;
}

bool IsBlobInHeap(const unsigned char* heap, std::uint64_t heapSize, std::uint32_t index)
{
    if (heap == nullptr || index >= heapSize)
        return false;
    const unsigned char* blob = heap + index;
    const std::uint64_t room = heapSize - index;
    std::uint64_t header, length;
    if ((blob[0] & 0x80) == 0)
    {
        header = 1;
        length = blob[0];
    }
    else if ((blob[0] & 0xC0) == 0x80)
    {
        header = 2;
        length = room >= 2 ? ((blob[0] & 0x3Fu) << 8) | blob[1] : room;
    }
    else if ((blob[0] & 0xE0) == 0xC0)
    {
        header = 4;
        length = room >= 4 ? ((blob[0] & 0x1Fu) << 24) | (blob[1] << 16) | (blob[2] << 8) | blob[3] : room;
    }
    else
        return false;
    return header + length <= room;
}
