#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptDomainFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr std::uint16_t kLdcI4Zero = 0x16, kLdcI4Short = 0x1F, kBr = 0x38, kSwitch = 0x45, kCall = 0x28,
                        kLdfld = 0x7B, kLdstr = 0x72, kLeave = 0xDD, kLdcI4One = 0x17, kLdelemR4 = 0x98;

// A game's script assembly and where the parts of its method bodies lie.
class MethodBodyScripts
{
public:
    MethodBodyScripts()
        : m_Bytes(ReadFileText(TestDataPath("Assemblies/MethodBodyScripts.dll"))),
          m_Bodies(AssemblyMethodBodies(m_Bytes.data(), m_Bytes.size()))
    {
    }

    const std::string& Bytes() const { return m_Bytes; }
    bool Loaded() const { return !m_Bodies.empty(); }

    const AssemblyMethodBody* Body(const std::string& method) const
    {
        for (const AssemblyMethodBody& body : m_Bodies)
        {
            if (body.method == method)
                return &body;
        }
        ADD_FAILURE() << "no body of " << method;
        return nullptr;
    }

    // The `nth` instruction with the opcode in the method's body; null when there is none.
    const MethodBodyInstruction* Instruction(const std::string& method, std::uint16_t opcode, int nth) const
    {
        if (const AssemblyMethodBody* body = Body(method))
        {
            for (const MethodBodyInstruction& instruction : body->layout.instructions)
            {
                if (instruction.opcode == opcode && nth-- == 0)
                    return &instruction;
            }
        }
        ADD_FAILURE() << method << " has no instruction " << opcode;
        return nullptr;
    }

    std::size_t OpcodeAt(const std::string& method, std::uint16_t opcode, int nth = 0) const
    {
        const MethodBodyInstruction* instruction = Instruction(method, opcode, nth);
        return instruction != nullptr ? Body(method)->offset + instruction->offset : 0;
    }

    // Where the instruction starts in the method's code.
    std::uint32_t CodeOffset(const std::string& method, std::uint16_t opcode, int nth = 0) const
    {
        const MethodBodyInstruction* instruction = Instruction(method, opcode, nth);
        return instruction != nullptr ? static_cast<std::uint32_t>(instruction->offset - Body(method)->layout.headerSize)
                                      : 0;
    }

    std::size_t OperandAt(const std::string& method, std::uint16_t opcode, std::size_t within = 0, int nth = 0) const
    {
        const MethodBodyInstruction* instruction = Instruction(method, opcode, nth);
        return instruction != nullptr ? Body(method)->offset + instruction->operandOffset + within : 0;
    }

    // A field of a clause of the method's first exception section, which holds small
    // clauses (12 bytes: flags 2, try offset 2, try length 1, handler offset 2, handler
    // length 1, class token or filter offset 4).
    std::size_t ClauseFieldAt(const std::string& method, std::size_t clause, std::size_t field) const
    {
        const AssemblyMethodBody* body = Body(method);
        if (body == nullptr)
            return 0;
        // Sections are 4-byte aligned; the file places its sections on such boundaries too.
        const std::size_t section = (body->offset + body->layout.headerSize + body->layout.codeSize + 3) & ~std::size_t(3);
        EXPECT_EQ(static_cast<unsigned char>(m_Bytes[section]) & 0x41, 0x01) << method << ": small clauses";
        return section + 4 + clause * 12 + field;
    }

private:
    std::string m_Bytes;
    std::vector<AssemblyMethodBody> m_Bodies;
};

std::string Damaged(const std::string& bytes, std::size_t offset, std::uint32_t value, std::size_t width)
{
    std::string damaged = bytes;
    for (std::size_t i = 0; i < width; ++i)
        damaged[offset + i] = static_cast<char>(value >> (8 * i));
    return damaged;
}
} // namespace

TEST(MethodBodyCheck, TheScriptAssemblyLoadsUndamaged)
{
    const MethodBodyScripts scripts;
    ASSERT_TRUE(scripts.Loaded());
    EXPECT_NE(scripts.Body("BodyScript::Tally"), nullptr);
    MonoManager manager;
    LogRecorder log;
    EXPECT_EQ(Reload(manager, {"Assemblies/MethodBodyScripts.dll"}), kReloadAllAssembliesLoaded);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_NE(manager.NewManagedObjectByName("BodyScript", ""), nullptr);
}

// Pointer code is unverifiable, but no damage: an assembly built with unsafe code holds it
// by design.
TEST(MethodBodyCheck, AnAssemblyBuiltWithUnsafeCodeLoads)
{
    const std::string unsafeScripts = ReadFileText(TestDataPath("Assemblies/UnsafeScripts.dll"));
    EXPECT_TRUE(DeclaresUnverifiableCode(unsafeScripts.data(), unsafeScripts.size()));
    const MethodBodyScripts scripts;
    EXPECT_FALSE(DeclaresUnverifiableCode(scripts.Bytes().data(), scripts.Bytes().size()));

    MonoManager manager;
    LogRecorder log;
    EXPECT_EQ(Reload(manager, {"Assemblies/UnsafeScripts.dll"}), kReloadAllAssembliesLoaded);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_NE(manager.GetScriptImage(2), nullptr);
    EXPECT_NE(manager.NewManagedObjectByName("PointerScript", ""), nullptr);
}

// One field of one method body damaged at a time. Before the bodies were checked, every one
// passed the check of the assembly; the runtime then ended the process when it first
// compiled the method (an assertion of its compiler, or a fault inside it), or compiled it
// and ran it wrong. The check of the bytes refuses most; what only the types on the
// evaluation stack show, the runtime's verifier refuses before any method runs.
TEST(MethodBodyCheck, ADamagedMethodBodyRefusesTheAssemblyWithOneError)
{
    const MethodBodyScripts scripts;
    ASSERT_TRUE(scripts.Loaded());
    const std::string tally = "BodyScript::Tally", guard = "BodyScript::Guard";
    struct Row
    {
        const char* what;
        std::string method;
        std::size_t offset;
        std::uint32_t value;
        std::size_t width;
        AssemblyImageDamage bytesCheck = AssemblyImageDamage::kMethodBody;
    };
    const std::string mix = "BodyScript::Mix";
    // `m_Samples[1]`: the index and the element load.
    const std::size_t elementLoad = scripts.OpcodeAt(mix, kLdelemR4) - 1;
    ASSERT_EQ(static_cast<unsigned char>(scripts.Bytes()[elementLoad]), kLdcI4One);
    const Row rows[] = {
        {"the first instruction's 32 bits become 0xFFFFFFFE: an undefined two-byte opcode", tally,
         scripts.OpcodeAt(tally, kLdcI4Zero), 0xFFFFFFFE, 4},
        {"the second switch target becomes 0xFFFFFFFE: into the switch's own table", tally,
         scripts.OperandAt(tally, kSwitch, 8), 0xFFFFFFFE, 4},
        {"the loop's long branch becomes 0xFFFFFFFE: into its own operand", tally, scripts.OperandAt(tally, kBr),
         0xFFFFFFFE, 4},
        {"the field token of a field load becomes 0xFFFFFFFE: a table that does not exist", tally,
         scripts.OperandAt(tally, kLdfld), 0xFFFFFFFE, 4},
        {"a call's token becomes 0x2B000001: a method instantiation past its (empty) table", tally,
         scripts.OperandAt(tally, kCall), 0x2B000001, 4},
        {"a string token becomes 0x7000FFFE: past the user-string heap", guard, scripts.OperandAt(guard, kLdstr),
         0x7000FFFE, 4},
        // The finally clause protects the code from its start on.
        {"the finally clause's try block ends inside its last leave instruction", guard,
         scripts.ClauseFieldAt(guard, 2, 4), scripts.CodeOffset(guard, kLeave, 2) + 1, 1},
        {"the catch clause's try block starts inside an instruction", guard, scripts.ClauseFieldAt(guard, 1, 2),
         scripts.CodeOffset(guard, kLdcI4Short) + 1, 2},
        {"the finally clause's handler starts at the code's start, over its own try block", guard,
         scripts.ClauseFieldAt(guard, 2, 5), 0, 2},
        {"an array element's index and load become two nops: the array reference is converted to a long", mix,
         elementLoad, 0, 2, AssemblyImageDamage::kNone},
    };
    ScratchFolder scratch;
    const std::string path = scratch.File("MethodBodyScripts.dll");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.offset, 0u);
        const std::string damaged = Damaged(scripts.Bytes(), row.offset, row.value, row.width);
        std::string method;
        EXPECT_EQ(CheckAssemblyImage(damaged.data(), damaged.size(), &method), row.bytesCheck);
        EXPECT_EQ(method, row.bytesCheck != AssemblyImageDamage::kNone ? row.method : "");

        WriteFileBytes(path, damaged);
        MonoManager manager;
        LogRecorder log;
        {
            CapturedOutput output;
            EXPECT_EQ(Reload(manager, {path}), kReloadSomeAssembliesFailed);
        }
        // The one error names the assembly and the method; then the reload goes on as for
        // any assembly that does not load.
        ASSERT_EQ(log.Entries().size(), 2u);
        EXPECT_EQ(log.Entries()[0].message, "Assembly \"" + path + "\" has a damaged method body: " + row.method);
        EXPECT_EQ(log.Entries()[0].mode, kLogModeError);
        EXPECT_EQ(log.Entries()[1].message, "Loading script assembly \"" + path + "\" failed!");
        EXPECT_EQ(manager.GetScriptImage(2), nullptr);
        EXPECT_NE(manager.GetScriptImage(kEngineAssemblyIndex), nullptr);
        EXPECT_EQ(manager.NewManagedObjectByName("BodyScript", ""), nullptr);
    }
}
