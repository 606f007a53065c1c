#pragma once
// The check of one method body of an assembly image: its header, every instruction of its
// code, the targets of its branches and the clauses of its exception sections. The
// runtime's compiler trusts all of these when it first compiles the method: an opcode it
// does not know, a branch into the middle of an instruction, a switch table or a clause
// off the instruction starts, or a token outside its table ends the process there.

#include <cstddef>
#include <cstdint>
#include <vector>

// What the tokens inside a body may name: the row count of every metadata table (by table
// number) and the user-string heap.
struct MethodBodyTokenRanges
{
    const std::uint32_t* tableRows = nullptr;
    const unsigned char* userStrings = nullptr;
    std::uint64_t userStringsSize = 0;
};

// One instruction of a body: where it and its operand start, relative to the body's first
// byte, and its opcode (two-byte opcodes with their 0xFE prefix in the high byte).
struct MethodBodyInstruction
{
    std::size_t offset;
    std::uint16_t opcode;
    std::size_t operandOffset;
    std::size_t operandSize;
};

struct MethodBodyLayout
{
    std::size_t headerSize = 0;
    std::size_t codeSize = 0;
    // Header, code and exception sections.
    std::size_t size = 0;
    std::vector<MethodBodyInstruction> instructions;
};

// Whether the body at `body` is sound, reading no more than the `room` bytes that its
// section holds from there; `rva` places it for the alignment of its exception sections.
// Fills `layout` (when given) for a sound body.
bool CheckMethodBody(const unsigned char* body, std::uint64_t room, std::uint32_t rva,
                     const MethodBodyTokenRanges& ranges, MethodBodyLayout* layout = nullptr);

// Whether `index` starts a blob of `heap` (a compressed length and that many bytes) that
// ends inside it.
bool IsBlobInHeap(const unsigned char* heap, std::uint64_t heapSize, std::uint32_t index);
