/*
 * Follows a shader from text to result: the assembler turns text into tokens, the decoder turns
 * tokens into a program, and the interpreter runs that program against constants, inputs and a
 * sampler held in a ShaderRun. The helpers chain these steps, so most interpreter tests start from
 * shader text and read the outputs back from the run. Other tests stop half way, comparing raw
 * tokens, error messages or the device's refusal of a bad stream. The last ones hold prepared and
 * straight-line execution against a fresh or step-by-step run, which serves as the reference.
 */
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Only for texts that must assemble without any message: a warning fails the test too. The false
// keeps validation on. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value, so after a failure the caller still goes on with whatever tokens came back.
std::vector<DWORD> Assemble(const std::string& text)
{
    const ShaderAssembly assembly = AssembleShaderText(text.c_str(), text.size(), false);
    EXPECT_TRUE(assembly.succeeded) << assembly.messages;
    EXPECT_EQ(assembly.messages, "");
    return assembly.tokens;
}

// The token count is passed as a bound, so the decoder has to meet the end token within the
// vector. As in Assemble, a failure is reported but the decoded value is still returned.
DecodedShader Decode(const std::vector<DWORD>& tokens)
{
    DecodedShader decoded;
    std::string error;
    EXPECT_TRUE(DecodeShaderTokens(tokens.data(), tokens.size(), decoded, error)) << error;
    return decoded;
}

// Runs a text with the given float constants (all marked set).
struct Program
{
    explicit Program(const std::string& text) : decoded(Decode(Assemble(text))) {}
    bool Run()
    {
        // The pointers are set at every call and lead to this object's own arrays, so a test may
        // change constants between runs. Inputs, sampler, written mask and constantsFSet are not
        // touched here; they stay as the test or an earlier run left them.
        run.constantsF = constants;
        run.constantFCount = 256;
        run.constantsI = integers;
        run.constantICount = 16;
        return RunShader(decoded, run);
    }
    DecodedShader decoded;
    // Zeroed, so a constant that a test never assigns reads as 0; some programs below take their
    // starting values from that.
    float constants[256][4] = {};
    int integers[16][4] = {};
    ShaderRun run;
};

// Copies the bits instead of converting the value, without breaking the aliasing rules. Comparing
// bits keeps 0.0 and -0.0 apart, which == would call equal.
DWORD FloatBits(float value)
{
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

TEST(StandInShaderAssemblerTest, TokensFollowDirect3DsLayout)
{
    struct Case
    {
        const char* text;
        std::vector<DWORD> tokens;
    };
    // Each stream opens with the version and closes with 0x0000FFFF. An operand packs the register
    // number in its low bits and the swizzle above it, two bits a component: c45.xxxz becomes
    // 0xA080002D, where 0x2D is 45 and 0x80 holds x, x, x, z from the lowest bits up. In
    // c60[a0.y], 0x3C is 60 and 0x2000 marks the relative read.
    const Case cases[] = {
        {"vs_2_0\ndcl_position v0\ndp4 oPos.x, v0, c0\nmov oD0, c45.xxxz\n",
         {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x03000009, 0xC0010000, 0x90E40000, 0xA0E40000, 0x02000001,
          0xD00F0000, 0xA080002D, 0x0000FFFF}},
        {"vs_2_0\ndcl_texcoord1 v3\nmov oT2.xy, -v3.yxzw\n",
         {0xFFFE0200, 0x0200001F, 0x80010005, 0x900F0003, 0x02000001, 0xE0030002, 0x91E10003, 0x0000FFFF}},
        // Relative reads: a token for the address register from 2.0 on, the flag alone in 1.1.
        {"vs_2_0\nmov r0, c60[a0.y]\n", {0xFFFE0200, 0x03000001, 0x800F0000, 0xA0E4203C, 0xB0550000, 0x0000FFFF}},
        {"vs_1_1\nmov a0.x, c2.w\nmov r1, c[a0.x + 5]\n",
         {0xFFFE0101, 0x00000001, 0xB0010000, 0xA0FF0002, 0x00000001, 0x800F0001, 0xA0E42005, 0x0000FFFF}},
        {"vs_2_0\ndef c4, 1, 0.5, 0, -2\ndefi i1, 3, 0, 1, 0\nrep i1\nendrep\n",
         {0xFFFE0200, 0x05000051, 0xA00F0004, 0x3F800000, 0x3F000000, 0x00000000, 0xC0000000, 0x05000030, 0xF00F0001,
          3, 0, 1, 0, 0x01000026, 0xF0E40001, 0x00000027, 0x0000FFFF}},
        // 1.x pixel shaders: no lengths, co-issue, shifts and the 1.x source modifiers.
        {"ps_1_1\ntex t0\nmul r0.rgb, t0, v0\n+mov_sat r0.a, 1-c0.a\nadd_x4 r0, r0_bias, -t1_bx2\n",
         {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000005, 0x80070000, 0xB0E40000, 0x90E40000, 0x40000001, 0x80180000,
          0xA6FF0000, 0x00000002, 0x820F0000, 0x82E40000, 0xB5E40001, 0x0000FFFF}},
        {"ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexldp_pp r0, t0, s0\nmov oC0, r0 // the colour\n",
         {0xFFFF0200, 0x0200001F, 0x80000000, 0xB0030000, 0x0200001F, 0x90000000, 0xA00F0800, 0x03010042, 0x802F0000,
          0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF}},
        {"vs_3_0\ndcl_texcoord0 o1.xy\nsetp_gt p0, c0, c1\n(!p0.x) mov_sat o1.xy, v0_abs\n",
         {0xFFFE0300, 0x0200001F, 0x80000005, 0xE0030001, 0x03010000 | D3DSIO_SETP, 0xB00F1000, 0xA0E40000,
          0xA0E40001, 0x13000001, 0xE0130001, 0xBD001000, 0x9BE40000, 0x0000FFFF}},
    };
    for (const Case& c : cases)
    {
        const std::vector<DWORD> tokens = Assemble(c.text);
        // Must stop the test on a mismatch: the loop below indexes the expected tokens by the
        // length of the assembled ones.
        ASSERT_EQ(tokens.size(), c.tokens.size()) << c.text;
        for (std::size_t i = 0; i < tokens.size(); ++i)
            EXPECT_EQ(tokens[i], c.tokens[i]) << c.text << " token " << i;
    }
    // Ties the last number of the def case above to its float: literals go into the stream as
    // their IEEE bits.
    EXPECT_EQ(FloatBits(-2.0f), 0xC0000000u);
}

TEST(StandInShaderAssemblerTest, ErrorsNameTheLineAndTheToken)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"vs_2_0\nfoo r0, r1\n", "(2): error: unknown instruction in this version 'foo'"},
        {"ps_1_1\nmov_sat_sat r0, t0\n", "(2): error: modifier given twice 'mov_sat_sat'"},
        {"vs_2_0\n\nmov r12, c0\n", "(3): error: register outside this version's registers 'r12'"},
        {"ps_2_0\nslt r0, r1, r2\n", "(2): error: unknown instruction in this version 'slt'"},
        {"ps_1_1\nmov r0, c8\n", "(2): error: register outside this version's registers 'c8'"},
        {"mov r0, c0\n", "(1): error: unknown shader version 'mov r0, c0'"},
        {"vs_2_0\n+mov r0, c0\n", "(2): error: co-issue is only for arithmetic of 1.x pixel shaders 'mov'"},
        {"vs_2_0\nmov r0, 1-c0\n", "(2): error: 1- is only for 1.x pixel shaders, alone '1-c0'"},
        {"vs_2_0\nmov r0, c0.xq\n", "(2): error: bad swizzle 'c0.xq'"},
        {"vs_2_0\nmov r0.yx, c0\n", "(2): error: bad write mask 'r0.yx'"},
        {"vs_2_0\nadd r0, c0\n", "(2): error: takes 3 operands, not 2 'add'"},
        {"vs_1_1\nmov r0, c[a0.y]\n", "(2): error: vs_1_1 addresses constants through a0.x only 'c[a0.y]'"},
        {"ps_2_0\nmov r0, c[a0.x]\n", "(2): error: relative addressing is not in pixel shaders of this version 'c[a0.x]'"},
        {"ps_2_0\nmov r0, a0\n", "(2): error: unknown register 'a0'"},
        {"vs_2_0\nrep i1\n", "error: a loop or condition is not closed"},
        {"", "(1): error: the text has no version"},
    };
    for (const Case& c : cases)
    {
        const ShaderAssembly assembly = AssembleShaderText(c.text, std::strlen(c.text), false);
        EXPECT_FALSE(assembly.succeeded) << c.text;
        // A failed assembly hands back no partial code, so an empty vector goes with every error.
        EXPECT_TRUE(assembly.tokens.empty()) << c.text;
        // Searches for the message instead of comparing the whole text, since each message ends in
        // a newline and others may stand beside it.
        EXPECT_NE(assembly.messages.find(c.message), std::string::npos) << c.text << " gave " << assembly.messages;
    }
}

TEST(StandInShaderAssemblerTest, D3DXBuffersCarryCodeAndWarnings)
{
    const char* clean = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXAssembleShader(clean, static_cast<UINT>(std::strlen(clean)), nullptr, nullptr,
                                 D3DXSHADER_SKIPVALIDATION, &code, &errors),
              D3D_OK);
    // With nothing to report there is no error buffer at all, so callers must test the pointer
    // before reading it.
    EXPECT_EQ(errors, nullptr);
    ASSERT_NE(code, nullptr);
    const std::vector<DWORD> expected = Assemble(clean);
    // The buffer size is in bytes, the assembler's in tokens of four bytes.
    ASSERT_EQ(code->GetBufferSize(), expected.size() * sizeof(DWORD));
    EXPECT_EQ(std::memcmp(code->GetBufferPointer(), expected.data(), code->GetBufferSize()), 0);
    // The next call overwrites the pointer, so this reference has to be given up first.
    code->Release();

    // A warning shares the error buffer; the code still comes back.
    const char* twice = "vs_2_0\ndcl_position v0\ndcl_normal v0\nmov oPos, v0\n";
    ASSERT_EQ(D3DXAssembleShader(twice, static_cast<UINT>(std::strlen(twice)), nullptr, nullptr,
                                 D3DXSHADER_SKIPVALIDATION, &code, &errors),
              D3D_OK);
    ASSERT_NE(errors, nullptr);
    // The line is 3 because the second dcl, not the first, is the doubled one. The buffer holds
    // text ending in a null, so it can be read as a C string.
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()),
                 "(3): warning: input declared twice 'v0'\n");
    ASSERT_NE(code, nullptr);

    // Creation refuses the doubled input as the debug runtime does.
    StandInDevice* device = new StandInDevice(MakeStandInReferenceAdapter().caps);
    IDirect3DVertexShader9* shader = nullptr;
    {
        // The block limits the capture to this one creation. The reason for a refusal goes to the
        // output, while the caller gets only the error code.
        CapturedOutput output;
        EXPECT_EQ(device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader),
                  D3DERR_INVALIDCALL);
        EXPECT_NE(output.Text().find("input v0 declared twice"), std::string::npos) << output.Text();
    }
    EXPECT_EQ(shader, nullptr);
    device->Release();
    code->Release();
    errors->Release();

    // Errors: no code, the text in the error buffer.
    const char* bad = "ps_2_0\nmov r0, q0\n";
    EXPECT_EQ(D3DXAssembleShader(bad, static_cast<UINT>(std::strlen(bad)), nullptr, nullptr, 0, &code, &errors),
              D3DXERR_INVALIDDATA);
    // The pointer still held the address released above, so null here shows that a failing call
    // clears it.
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "(2): error: unknown register 'q0'\n");
    errors->Release();
}

TEST(StandInShaderAssemblerTest, CreationChecksTheTokensAgainstTheCaps)
{
    StandInAdapterProfile adapter = MakeStandInReferenceAdapter();
    // Lowered so that the limit falls inside what the assembler takes for vs_2_0: c95 is the last
    // constant the device accepts, and c96 assembles but is refused at creation.
    adapter.caps.MaxVertexShaderConst = 96;
    StandInDevice* device = new StandInDevice(adapter.caps);
    CapturedOutput output;
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;

    const std::vector<DWORD> inside = Assemble("vs_2_0\nmov oPos, c95\n");
    ASSERT_EQ(device->CreateVertexShader(inside.data(), &vertex), D3D_OK);
    UINT size = 0;
    // With a null buffer GetFunction only reports the size in bytes; the second call then copies
    // the tokens, which must equal those given at creation.
    ASSERT_EQ(vertex->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, inside.size() * sizeof(DWORD));
    std::vector<DWORD> back(inside.size());
    EXPECT_EQ(vertex->GetFunction(back.data(), &size), D3D_OK);
    EXPECT_EQ(back, inside);
    EXPECT_EQ(device->SetVertexShader(vertex), D3D_OK);
    vertex->Release();
    // The test's only reference is gone, so the device must no longer report the shader as set,
    // although SetVertexShader was not called again.
    EXPECT_EQ(device->GetVertexShader(), nullptr);

    struct Refused
    {
        std::vector<DWORD> tokens;
        bool vertex;
    };
    // The first three assemble without complaint and are wrong only for this device or for this
    // kind of shader. The others are written as tokens because Assemble expects success, and the
    // token checks have to catch them without the assembler's help.
    const Refused refused[] = {
        {Assemble("vs_2_0\nmov oPos, c96\n"), true},                       // past the board's constants
        {Assemble("vs_3_0\ndcl_position o0\nmov o0, c0\n"), true},         // a version above the board's
        {Assemble("ps_2_0\nmov oC0, c0\n"), true},                          // a pixel shader as a vertex shader
        {{0xFFFE0200, 0x02000001, 0x800F000C, 0xA0E40000, 0x0000FFFF}, true}, // r12
        {{0xFFFF0101, 0x00000001, 0x80010000, 0xA0E40000, 0x0000FFFF}, false}, // .r alone in 1.1
        {{0xFFFF0200, 0x02000001, 0xA00F0000, 0xA0E40000, 0x0000FFFF}, false}, // writing a constant
    };
    for (const Refused& r : refused)
    {
        if (r.vertex)
            EXPECT_EQ(device->CreateVertexShader(r.tokens.data(), &vertex), D3DERR_INVALIDCALL);
        else
            EXPECT_EQ(device->CreatePixelShader(r.tokens.data(), &pixel), D3DERR_INVALIDCALL);
    }
    // Six refusals count one error each; the c95 shader accepted before added none.
    EXPECT_EQ(device->GetRecorder().GetValidationErrors(), 6);
    // The variable still held the released shader's address, so this shows that a refused creation
    // sets the result to null.
    EXPECT_EQ(vertex, nullptr);

    // A stream without its end token does not decode within its bound.
    const DWORD unended[] = {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E40000};
    DecodedShader decoded;
    std::string error;
    // The bound of 4 is the array's full length; the decoder must stop there and fail instead of
    // reading on in search of an end token.
    EXPECT_FALSE(DecodeShaderTokens(unended, 4, decoded, error));
    EXPECT_EQ(error, "no end token");

    // Nine arithmetic instructions do not fit ps_1_1's eight slots; co-issued pairs take one.
    std::string full = "ps_1_1\n";
    // Sixteen instructions in eight co-issued pairs fill exactly eight slots, so this text is the
    // largest that passes.
    for (int i = 0; i < 8; ++i)
        full += "mov r0.rgb, v0\n+mov r0.a, v1\n";
    const std::vector<DWORD> fits = Assemble(full);
    ASSERT_EQ(device->CreatePixelShader(fits.data(), &pixel), D3D_OK);
    pixel->Release();
    const std::string over = full + "mov r0, v0\n";
    EXPECT_FALSE(AssembleShaderText(over.c_str(), over.size(), false).succeeded);
    // True skips validation: the same nine-slot text that is refused above now assembles.
    EXPECT_TRUE(AssembleShaderText(over.c_str(), over.size(), true).succeeded);
    device->Release();
}

TEST(StandInShaderInterpreterTest, VertexArithmeticLoopsAndRelativeReads)
{
    // A light loop as the fixed-function shaders run it: the counter steps a0 through
    // three registers of light colours.
    Program program("vs_2_0\ndcl_position v0\n"
                    "dp4 oPos.x, v0, c0\ndp4 oPos.y, v0, c1\ndp4 oPos.z, v0, c2\ndp4 oPos.w, v0, c3\n"
                    "mov r1, c45.x\nmov r0.w, c48.x\n"
                    "rep i1\n  mova a0.x, r0.w\n  mad r1, c60[a0.x], c61[a0.x].x, r1\n  add r0.w, r0.w, c45.y\nendrep\n"
                    "mov oD0, r1\nrsq r2.x, c46.x\nmul oT0.xy, r2.x, c46.yz\n");
    // Gives c0 to c3 the values 1 to 16, all different, so a swapped row or column changes the
    // result. With the input below, row 0 gives 1 - 4 + 1.5 + 4 = 2.5.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            program.constants[row][column] = static_cast<float>(row * 4 + column + 1);
    program.constants[45][1] = 2.0f; // the counter steps over two registers a light
    program.constants[48][0] = 0.0f;
    program.constants[46][0] = 4.0f;
    program.constants[46][1] = 3.0f;
    program.constants[46][2] = -8.0f;
    // Each light takes two registers: its colour in c60, c62 or c64 and a factor in the x of the
    // register after it. The x components add up to 1 * 0.5 + 2 * 1 + 3 * 1.5 = 7, and the loop
    // starts from r1 = 0 because c45.x is never assigned.
    for (int light = 0; light < 3; ++light)
    {
        for (int c = 0; c < 4; ++c)
            program.constants[60 + 2 * light][c] = static_cast<float>(light + 1) * (c + 1);
        program.constants[61 + 2 * light][0] = 0.5f * static_cast<float>(light + 1);
    }
    // rep takes its count from the x of the integer register: three passes with a0.x at 0, 2 and
    // 4.
    program.integers[1][0] = 3;
    program.run.inputs[0][0] = 1.0f, program.run.inputs[0][1] = -2.0f, program.run.inputs[0][2] = 0.5f;
    program.run.inputs[0][3] = 1.0f;
    ASSERT_TRUE(program.Run()) << program.run.error;
    for (int row = 0; row < 4; ++row)
    {
        float expected = 0.0f;
        for (int c = 0; c < 4; ++c)
            expected += program.run.inputs[0][c] * program.constants[row][c];
        EXPECT_FLOAT_EQ(program.run.position[row], expected);
    }
    for (int c = 0; c < 4; ++c)
    {
        float expected = 0.0f;
        for (int light = 0; light < 3; ++light)
            expected += static_cast<float>(light + 1) * (c + 1) * 0.5f * static_cast<float>(light + 1);
        EXPECT_FLOAT_EQ(program.run.colors[0][c], expected);
    }
    // rsq of 4 is 0.5, which scales 3 to 1.5 and -8 to -4.
    EXPECT_FLOAT_EQ(program.run.texcoords[0][0], 1.5f);
    EXPECT_FLOAT_EQ(program.run.texcoords[0][1], -4.0f);
    // One bit for each of the three outputs written, oPos, oD0 and oT0. Writing only part of a
    // register, as oT0.xy does, is enough to set its bit.
    EXPECT_EQ(program.run.written, 1u | 8u | 32u);
    // No constantsFSet is given, so constants count as set even where the test assigned nothing.
    EXPECT_EQ(program.run.unsetConstantReads, 0);
}

TEST(StandInShaderInterpreterTest, AddressRegistersFloorRoundAndStayInside)
{
    struct Case
    {
        const char* text;
        float value;
        // The register read, or -1 for a read outside the file (0).
        int expected;
    };
    // In vs_1_1 mov to a0 rounds down: 1.7 gives 1 and reads c11, -0.5 gives -1 and reads c9. mova
    // rounds to the nearest: 1.7 gives 2 and reads c12, -0.4 gives 0 and reads c10. Offsets of -30
    // and 300 leave the 256 registers and read 0, while NaN and infinity count as an offset of 0.
    const Case cases[] = {
        {"vs_1_1\nmov a0.x, c0.x\nmov oD0, c[a0.x + 10]\n", 1.7f, 11},
        {"vs_1_1\nmov a0.x, c0.x\nmov oD0, c[a0.x + 10]\n", -0.5f, 9},
        {"vs_2_0\nmova a0.x, c0.x\nmov oD0, c10[a0.x]\n", 1.7f, 12},
        {"vs_2_0\nmova a0.x, c0.x\nmov oD0, c10[a0.x]\n", -0.4f, 10},
        {"vs_2_0\nmova a0.x, c0.x\nmov oD0, c10[a0.x]\n", -30.0f, -1},
        {"vs_2_0\nmova a0.x, c0.x\nmov oD0, c10[a0.x]\n", 300.0f, -1},
        {"vs_2_0\nmova a0.x, c0.x\nmov oD0, c10[a0.x]\n", NAN, 10},
        {"vs_2_0\nmova a0.x, c0.x\nmov oD0, c10[a0.x]\n", INFINITY, 10},
    };
    for (const Case& c : cases)
    {
        Program program(c.text);
        program.constants[0][0] = c.value;
        // Each register holds its own number in x, so the output colour names the register that
        // was read. c0 is left out because it carries the address value.
        for (int reg = 1; reg < 256; ++reg)
            program.constants[reg][0] = static_cast<float>(reg);
        ASSERT_TRUE(program.Run()) << c.text;
        EXPECT_EQ(program.run.colors[0][0], c.expected < 0 ? 0.0f : static_cast<float>(c.expected))
            << c.text << " with " << c.value;
    }
}

TEST(StandInShaderInterpreterTest, LoopsAreBoundedAndUnsetConstantsCounted)
{
    Program program("vs_2_0\nmov r0, c0\nloop aL, i0\n  add r0.x, r0.x, c1.x\n  mov r0.y, aL\nendloop\n"
                    "rep i1\n  add r0.z, r0.z, c1.x\nendrep\nmov oD0, r0\nmov oD1, c7\n");
    program.constants[1][0] = 1.0f;
    // For loop, x is the number of passes, y the first aL and z its step.
    program.integers[0][0] = 4, program.integers[0][1] = 10, program.integers[0][2] = 3;
    // Far above what a loop may do; the run holds it to 255 passes, which r0.z counts by adding 1
    // each time.
    program.integers[1][0] = 100000;
    // Only c0 and c1 are marked set, so the single read of c7 is the one counted. The run keeps a
    // pointer to this vector, which therefore has to live until Run returns.
    std::vector<bool> set(256, false);
    set[0] = set[1] = true;
    program.run.constantsFSet = &set;
    ASSERT_TRUE(program.Run()) << program.run.error;
    EXPECT_FLOAT_EQ(program.run.colors[0][0], 4.0f);
    EXPECT_FLOAT_EQ(program.run.colors[0][1], 19.0f); // aL = 10, 13, 16, 19
    EXPECT_FLOAT_EQ(program.run.colors[0][2], 255.0f);
    EXPECT_EQ(program.run.unsetConstantReads, 1);
}

TEST(StandInShaderInterpreterTest, PixelShadersOneHoldValuesInRangeAndCoIssue)
{
    Program program("ps_1_1\ntex t0\n"
                    "mul r0.rgb, t0, v0\n+add r0.a, c0, c1\n"
                    // The pair reads r0 before either write: r1.a takes r0.b as it was.
                    "mov r1.rgb, c2\n+mov r1.a, r0.b\n"
                    "add_x4 r0.rgb, r0_bias, -c3_bx2\n+mov_sat r0.a, r1\n");
    // The alphas add up to 1.7, above the 1 that a ps_1_1 register holds here.
    program.constants[0][3] = 0.8f;
    program.constants[1][3] = 0.9f;
    program.constants[2][0] = program.constants[2][1] = program.constants[2][2] = -3.0f;
    program.constants[3][0] = 0.25f, program.constants[3][1] = 0.5f, program.constants[3][2] = 1.0f;
    program.run.inputs[0][0] = 0.5f, program.run.inputs[0][1] = 1.5f, program.run.inputs[0][2] = 0.2f;
    program.run.textureCoordinates[0][0] = 0.25f;
    // Red depends on the coordinate, so a wrong coordinate changes the result: 0.25 * 4 = 1.
    program.run.sampler = [](int sampler, const float* coordinates, float, float* out) {
        EXPECT_EQ(sampler, 0);
        out[0] = coordinates[0] * 4.0f, out[1] = 0.5f, out[2] = 0.75f, out[3] = 1.0f;
    };
    ASSERT_TRUE(program.Run()) << program.run.error;
    // t0 = (1, 0.5, 0.75); v0 clamped to (0.5, 1, 0.2); r0 = (0.5, 0.5, 0.15, 1 (1.7 held to 1)).
    const float r0[3] = {0.5f, 0.5f, 0.15f};
    const float c3[3] = {0.25f, 0.5f, 1.0f};
    for (int c = 0; c < 3; ++c)
    {
        // _bias subtracts 0.5 and _bx2 doubles and subtracts 1; the negation applies after _bx2,
        // and x4 comes before the clamp. Red is 4 * (0 + 0.5) = 2, held to 1; green is 0; blue is
        // 4 * (-0.35 - 1) = -5.4, held to -1.
        const float expected = std::clamp(4.0f * ((r0[c] - 0.5f) - (2.0f * c3[c] - 1.0f)), -1.0f, 1.0f);
        EXPECT_NEAR(program.run.colorOut[0][c], expected, 1e-6f) << c;
    }
    // Alpha comes by way of r1.a, which took r0.b = 0.15 before the last pair overwrote r0.
    EXPECT_NEAR(program.run.colorOut[0][3], 0.15f, 1e-6f);
}

TEST(StandInShaderInterpreterTest, PixelShadersTwoSampleAndKill)
{
    Program program("ps_2_0\ndcl t0\ndcl_2d s1\ntexldp r0, t0, s1\ncmp r1, c0, r0, c1\ntexkill t0\n"
                    "dp2add r2, r0, c0, c1.x\nmov oC0, r1\nmov oC1, r2\n");
    // The signs steer cmp, which takes r0 where c0 is at least 0 and c1 elsewhere: y and z, with
    // the 0 counting as not negative, come from r0, while x and w become 9.
    program.constants[0][0] = -1.0f, program.constants[0][1] = 2.0f, program.constants[0][2] = 0.0f;
    program.constants[0][3] = -0.5f;
    for (int c = 0; c < 4; ++c)
        program.constants[1][c] = 9.0f;
    const float t0[4] = {1.0f, 2.0f, -3.0f, 4.0f};
    std::memcpy(program.run.textureCoordinates[0], t0, sizeof(t0));
    program.run.sampler = [](int sampler, const float* coordinates, float, float* out) {
        EXPECT_EQ(sampler, 1);
        for (int c = 0; c < 4; ++c)
            out[c] = coordinates[c];
    };
    ASSERT_TRUE(program.Run()) << program.run.error;
    // texldp divides x, y and z by w = 4 before sampling; the sampler still receives w itself,
    // hence the 4 at the end.
    const float sampled[4] = {0.25f, 0.5f, -0.75f, 4.0f};
    const float expected[4] = {9.0f, sampled[1], sampled[2], 9.0f};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_FLOAT_EQ(program.run.colorOut[0][c], expected[c]) << c;
        // dp2add uses only x and y of the product, 0.25 * -1 + 0.5 * 2, adds 9 and puts the sum of
        // 9.75 into every component.
        EXPECT_FLOAT_EQ(program.run.colorOut[1][c], -0.25f + 1.0f + 9.0f) << c;
    }
    // The negative z of t0 kills the pixel. The colours checked above are still filled in, so a
    // caller has to look at this flag before using them.
    EXPECT_TRUE(program.run.killed);

    Program later("vs_3_0\ndcl_position o0\nmov o0, c0\n");
    // vs_3_0 assembles and decodes, but running it fails with a message instead of giving wrong
    // output.
    EXPECT_FALSE(later.Run());
    EXPECT_FALSE(later.run.error.empty());
}

// A prepared program runs again and again with the constants it was prepared with: each run
// starts from zeroed registers (a register the previous run wrote reads 0 again), takes its
// own inputs and gives what a fresh run gives.
TEST(StandInShaderInterpreterTest, PreparedProgramRunsAsFreshRunsDo)
{
    struct Case
    {
        const char* name;
        const char* text;
        float inputs[3][4];
    };
    // For the first inputs of the loop case, a0.x is 1 and c1 is (10, 11, 12, 13), so three passes
    // give (31, 35, 39, 40). The second case would give multiples of 30 to 33 instead of 2 if the
    // device's c3 won over the def.
    const Case cases[] = {
        // r1 is read before this run writes it: zero on every run.
        {"registers start at zero", "vs_2_0\ndcl_position v0\nadd r0, r1, v0\nmov r1, c3\nadd oPos, r0, r1\n",
         {{1, 2, 3, 4}, {-5, 0.5f, 7, 1}, {0, 0, 0, 0}}},
        // The program's definition wins over the device's constant, on every run.
        {"definitions over device constants", "vs_2_0\ndef c3, 2, 2, 2, 2\ndcl_position v0\nmul oPos, v0, c3\n",
         {{1, 2, 3, 4}, {3, 1, 0, -1}, {0.25f, 0, 0, 8}}},
        // Loops and a0 begin anew each run.
        {"loops and address register", "vs_2_0\ndefi i0, 3, 0, 1, 0\ndcl_position v0\nmov r0, v0\n"
                                       "mova a0.x, v0.w\nrep i0\nadd r0, r0, c0[a0.x]\nendrep\nmov oPos, r0\n",
         {{1, 2, 3, 1}, {0, 0, 0, 2}, {4, 4, 4, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Program fresh(c.text);
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                fresh.constants[i][k] = static_cast<float>(10 * i + k);
        // Carries nothing but the constants, taken from the fresh program so that both sides use
        // the same ones. They are needed at Prepare only: the run used later is given none.
        ShaderRun constants;
        constants.constantsF = fresh.constants;
        constants.constantFCount = 256;
        constants.constantsI = fresh.integers;
        constants.constantICount = 16;
        PreparedShader prepared;
        prepared.Prepare(fresh.decoded, constants);
        // One run serves all the inputs on purpose, so anything left over from the previous pass
        // would show as a difference.
        ShaderRun run;
        for (const auto& input : c.inputs)
        {
            std::memcpy(fresh.run.inputs[0], input, sizeof(input));
            fresh.run.written = 0;
            ASSERT_TRUE(fresh.Run()) << fresh.run.error;
            std::memcpy(run.inputs[0], input, sizeof(input));
            // Cleared by hand on both sides, so that the masks compared below belong to this pass
            // alone.
            run.written = 0;
            ASSERT_TRUE(prepared.Run(run)) << run.error;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(run.position[k], fresh.run.position[k]) << "component " << k;
            EXPECT_EQ(run.written, fresh.run.written);
        }
    }
}

// Programs without flow control run through operands bound once; the same instruction inside
// a loop is interpreted step by step. Both give the same bits, for ordinary values and for
// zeros of both signs, infinities, NaN and a denormal; a NaN may differ in its sign and payload,
// which neither the compiler's arithmetic nor Direct3D fixes.
TEST(StandInShaderInterpreterTest, StraightRunsGiveTheInterpretedBits)
{
    const char* const instructions[] = {
        "rcp r0, c0.w", "rsq r0, c0.w", "nrm r0, c0", "dp3 r0, c0, c1", "dp4 r0, c0, -c1", "mad r0, c0, c1, c0",
        "lrp r0, c0, c1, -c0", "min r0, c0, c1", "max r0, c0.wzyx, c1", "sub_sat r0, c0, c1",
    };
    const float values[][4] = {
        {1.0f, 2.0f, 3.0f, 1.0f},
        {0.0f, -0.0f, 4.0f, -0.0f},
        {NAN, INFINITY, -INFINITY, 1e-40f},
        {-2.0f, 0.5f, 3.0f, -4.0f},
        {3.0f, -4.0f, 0.0f, 0.25f},
    };
    constexpr int kRows = sizeof(values) / sizeof(values[0]);
    for (const char* instruction : instructions)
    {
        Program straight(std::string("vs_2_0\n") + instruction + "\nmov oPos, r0\n");
        // The loop makes a single pass, so the instruction runs once in both programs and only the
        // way it is executed differs.
        Program looped(std::string("vs_2_0\ndefi i0, 1, 0, 0, 0\nrep i0\n") + instruction +
                       "\nendrep\nmov oPos, r0\n");
        for (int row = 0; row < kRows; ++row)
        {
            for (Program* program : {&straight, &looped})
            {
                std::memcpy(program->constants[0], values[row], sizeof(values[row]));
                // c1 takes the next row, and the last row wraps round to the first, so special
                // values meet ordinary ones in two-operand instructions.
                std::memcpy(program->constants[1], values[(row + 1) % kRows], sizeof(values[row]));
                ASSERT_TRUE(program->Run()) << instruction << ": " << program->run.error;
            }
            for (int c = 0; c < 4; ++c)
            {
                const float bound = straight.run.position[c], interpreted = looped.run.position[c];
                // Skips only when both sides are NaN; a NaN on one side alone goes on to the bit
                // comparison and fails there.
                if (std::isnan(bound) && std::isnan(interpreted))
                    continue;
                EXPECT_EQ(FloatBits(bound), FloatBits(interpreted))
                    << instruction << " on row " << row << ", component " << c << ": " << straight.run.position[c]
                    << " against " << looped.run.position[c];
            }
        }
    }
}

TEST(StandInShaderInterpreterTest, PreparedProgramOfAnotherVersionDoesNotRun)
{
    DecodedShader shader;
    // Set by hand to the vs_3_0 version token, without any instructions, so the version alone
    // causes the refusal.
    shader.version = 0xFFFE0300;
    PreparedShader prepared;
    prepared.Prepare(shader, ShaderRun());
    ShaderRun run;
    // Prepare returns nothing to check here; the refusal comes from Run, which returns false and
    // puts the reason in the run's error.
    EXPECT_FALSE(prepared.Run(run));
    EXPECT_EQ(run.error, "only vs_1_1, vs_2_0, ps_1_1 and ps_2_0 programs run");
    PreparedShader unprepared;
    EXPECT_FALSE(unprepared.Run(run));
    EXPECT_EQ(run.error, "no program prepared");
}
