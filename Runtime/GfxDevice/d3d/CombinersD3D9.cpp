#include "Runtime/GfxDevice/d3d/CombinersD3D9.h"

#include "Runtime/GfxDevice/TextureStage.h"

#include <vector>

namespace
{
enum CombinerSource
{
    kSourcePrevious = 0,
    kSourceTexture = 1,
    kSourceConstant = 2,
    kSourcePrimary = 3,
};

constexpr int kModifierAlpha = 1;
constexpr int kModifierOneMinus = 2;

enum ThreeOperandKind
{
    kKindLerp = 0,
    kKindMultiplyAdd = 1,
    kKindMultiplyAddSigned = 2,
    kKindMultiplySubtract = 3,
};

struct CombinerFields
{
    int sourceA, modifierA, sourceB, modifierB;
    int operation;
    int scale;
    bool threeOperands;
    int sourceC;
    bool oneMinusC;
    int kind;
};

CombinerFields Decode(std::uint32_t word)
{
    CombinerFields f;
    f.sourceB = static_cast<int>(word & 3);
    f.modifierB = static_cast<int>((word >> 2) & 3);
    const int operation = static_cast<int>((word >> 8) & 0xFF);
    f.sourceA = static_cast<int>((word >> 16) & 3);
    f.modifierA = static_cast<int>((word >> 18) & 3);
    f.scale = static_cast<int>(word >> 24);
    f.threeOperands = (operation & 0x80) != 0;
    f.operation = f.threeOperands ? -1 : operation;
    f.sourceC = operation & 3;
    f.oneMinusC = (operation & 8) != 0;
    f.kind = (operation >> 5) & 3;
    return f;
}

struct ShaderBuilder
{
    int environment;
    bool primaryFromVertex;
    // The constants copied into r1's colour and alpha channels.
    std::string copiedColour = std::string();
    std::string copiedAlpha = std::string();
    bool conflict = false;

    // The copies as instruction lines: the colour copy, then the alpha copy co-issued
    // with it when there is one (alone otherwise).
    std::string Prepared() const
    {
        std::string lines;
        if (!copiedColour.empty())
            lines += "mov_sat r1.rgb, " + copiedColour + "\n";
        if (!copiedAlpha.empty())
            lines += (copiedColour.empty() ? "mov_sat r1.a, " : "+mov_sat r1.a, ") + copiedAlpha + "\n";
        return lines;
    }

    std::string Register(int source) const
    {
        switch (source)
        {
            case kSourcePrevious:
                return environment == 0 ? Register(kSourcePrimary) : "r0";
            case kSourceTexture:
            case kSourceConstant:
            {
                // Environments are 0 to 3: one digit.
                const char name[3] = {source == kSourceTexture ? 't' : 'c', static_cast<char>('0' + environment), 0};
                return name;
            }
            default:
                return primaryFromVertex ? "v0" : "c4";
        }
    }

    // The operand's text and its alpha suffix apart. A complemented constant, and for the
    // operations that need it any constant, is first copied saturated into r1.
    std::pair<std::string, std::string> Operand(int source, int modifier, bool colour, bool copyConstant)
    {
        std::string name = Register(source);
        const bool oneMinus = (modifier & kModifierOneMinus) != 0;
        if (name[0] == 'c' && (oneMinus || copyConstant))
        {
            // r1 is the only scratch register: a second constant copied for the same
            // instruction would overwrite the first, so such a setup gets no shader.
            // A colour operand read through its alpha needs the copy in r1's alpha.
            const bool intoAlpha = !colour || (modifier & kModifierAlpha) != 0;
            std::string& copied = intoAlpha ? copiedAlpha : copiedColour;
            if (!copied.empty() && copied != name)
                conflict = true;
            copied = name;
            name = "r1";
        }
        const std::string alpha = colour && (modifier & kModifierAlpha) != 0 ? ".a" : "";
        return {(oneMinus ? "1-" : "") + name, alpha};
    }
};

const char* ScaleSuffix(int scale)
{
    switch (scale)
    {
        case 1:
            return "";
        case 2:
            return "_x2";
        case 4:
            return "_x4";
        default:
            return nullptr;
    }
}

// Which channels of the previous result an instruction needs saturated.
constexpr int kSaturateColour = 1;
constexpr int kSaturateAlpha = 2;

// The channel an operand of the previous result reads: alpha in alpha instructions and
// through the alpha modifier, colour otherwise.
int PreviousChannel(bool colour, int modifier)
{
    return colour && (modifier & kModifierAlpha) == 0 ? kSaturateColour : kSaturateAlpha;
}

// One instruction line (without its line end); false for an operation without a form.
// saturatePrevious receives the channels of the previous result it reads through a bias
// or as the lerp factor, which must be in 0..1 first.
bool BuildInstruction(ShaderBuilder& builder, std::uint32_t word, bool colour, std::string& line,
                      int& saturatePrevious, bool& writesAll)
{
    const CombinerFields f = Decode(word);
    const char* scale = ScaleSuffix(f.scale);
    if (scale == nullptr)
        return false;
    writesAll = false;
    saturatePrevious = 0;
    const std::string destination = colour ? " r0.rgb" : " r0.a";
    const bool dot3 = !f.threeOperands && (f.operation == 6 || f.operation == 7);
    const bool signedB = (!f.threeOperands && f.operation == 3) || (f.threeOperands && f.kind == kKindMultiplyAddSigned);
    auto [a, aAlpha] = builder.Operand(f.sourceA, f.modifierA, colour, dot3);
    auto [b, bAlpha] = builder.Operand(f.sourceB, f.modifierB, colour, dot3 || signedB);
    const std::string A = a + aAlpha;
    if (f.threeOperands)
    {
        const std::string c = (f.oneMinusC ? "1-" : "") + builder.Register(f.sourceC) + (colour ? ".a" : "");
        switch (f.kind)
        {
            case kKindLerp:
                line = "lrp" + std::string(scale) + destination + ", " + c + ", " + A + ", " + b + bAlpha;
                // The factor is read as alpha in both kinds of instruction.
                saturatePrevious = f.sourceC == kSourcePrevious ? kSaturateAlpha : 0;
                break;
            case kKindMultiplyAdd:
                line = "mad" + std::string(scale) + destination + ", " + A + ", " + c + ", " + b + bAlpha;
                break;
            case kKindMultiplyAddSigned:
                line = "mad" + std::string(scale) + destination + ", " + A + ", " + c + ", " + b + "_bias" + bAlpha;
                saturatePrevious = f.sourceB == kSourcePrevious ? PreviousChannel(colour, f.modifierB) : 0;
                break;
            default:
                line = "mad" + std::string(scale) + destination + ", " + A + ", " + c + ", -" + b + bAlpha;
                break;
        }
        return true;
    }
    switch (f.operation)
    {
        case 0:
            line = "mov" + std::string(scale) + destination + ", " + A;
            return true;
        case 1:
            line = "mul" + std::string(scale) + destination + ", " + A + ", " + b + bAlpha;
            return true;
        case 2:
            line = "add" + std::string(scale) + destination + ", " + A + ", " + b + bAlpha;
            return true;
        case 3:
            line = "add" + std::string(scale) + destination + ", " + A + ", " + b + "_bias" + bAlpha;
            saturatePrevious = f.sourceB == kSourcePrevious ? PreviousChannel(colour, f.modifierB) : 0;
            return true;
        case 4:
            line = "sub" + std::string(scale) + destination + ", " + A + ", " + b + bAlpha;
            return true;
        case 6:
            if (!colour)
            {
                line = "mov" + std::string(scale) + destination + ", " + A;
                return true;
            }
            line = "dp3" + std::string(scale) + destination + ", " + A + "_bx2, " + b + "_bx2" + bAlpha;
            return true;
        case 7:
            line = "dp3" + std::string(scale) + " r0, " + A + "_bx2, " + b + "_bx2" + bAlpha;
            writesAll = true;
            return true;
        default:
            return false;
    }
}
} // namespace

bool GenerateCombinerPixelShaderText(int count, const TextureStage* stages, bool primaryFromVertex,
                                     bool addSpecular, std::string& text)
{
    text.clear();
    if (count < 1 || count > 4)
        return false;
    std::string program = "ps_1_1\n";
    for (int n = 0; n < count; ++n)
        program += "tex t" + std::to_string(n) + "\n";
    // Where the previous environment's colour and alpha lines start (one line when its
    // instruction writes all four channels).
    std::size_t previousColour = std::string::npos;
    std::size_t previousAlpha = std::string::npos;
    for (int k = 0; k < count; ++k)
    {
        ShaderBuilder builder{k, primaryFromVertex};
        std::string colourLine, alphaLine;
        int colourSaturates = 0, alphaSaturates = 0;
        bool writesAll = false, unused = false;
        if (!BuildInstruction(builder, stages[k].colorCombiner, true, colourLine, colourSaturates, writesAll))
            return false;
        if (!writesAll &&
            !BuildInstruction(builder, stages[k].alphaCombiner, false, alphaLine, alphaSaturates, unused))
            return false;
        if (builder.conflict)
            return false;
        const int saturate = k > 0 ? (colourSaturates | alphaSaturates) : 0;
        // The previous line writing each channel read saturated gets "_sat" after its
        // opcode and scale, the alpha line first so that the colour line's offset holds.
        std::vector<std::size_t> lines;
        if ((saturate & kSaturateAlpha) != 0)
            lines.push_back(previousAlpha);
        if ((saturate & kSaturateColour) != 0)
            lines.push_back(previousColour);
        if (lines.size() == 2 && lines[0] == lines[1])
            return false; // one line saturated twice, which the assembler refuses
        for (std::size_t start : lines)
            program.insert(program.find(' ', start), "_sat");
        program += builder.Prepared();
        previousColour = previousAlpha = program.size();
        program += colourLine + "\n";
        if (!writesAll)
        {
            previousAlpha = program.size();
            program += "+" + alphaLine + "\n";
        }
    }
    if (addSpecular)
        program += "add r0.rgb, r0, v1";
    text = std::move(program);
    return true;
}

namespace
{
DWORD StageArgument(int source, int modifier, bool colour, DWORD primaryArgument)
{
    static const DWORD kSources[4] = {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_TFACTOR, 0};
    DWORD argument = source == kSourcePrimary ? primaryArgument : kSources[source];
    if ((modifier & kModifierOneMinus) != 0)
        argument |= D3DTA_COMPLEMENT;
    if (colour && (modifier & kModifierAlpha) != 0)
        argument |= D3DTA_ALPHAREPLICATE;
    return argument;
}

bool TranslateWord(std::uint32_t word, bool colour, DWORD primaryArgument, DWORD caps, DWORD& op, DWORD& arg1,
                   DWORD& arg2, DWORD& arg0)
{
    const CombinerFields f = Decode(word);
    const DWORD a = StageArgument(f.sourceA, f.modifierA, colour, primaryArgument);
    const DWORD b = StageArgument(f.sourceB, f.modifierB, colour, primaryArgument);
    arg0 = D3DTA_CURRENT;
    D3DTEXTUREOP chosen = D3DTOP_DISABLE;
    if (f.threeOperands)
    {
        if (f.scale != 1)
            return false;
        const DWORD c = StageArgument(f.sourceC, f.oneMinusC ? kModifierOneMinus : 0, false, primaryArgument) |
                        (colour ? D3DTA_ALPHAREPLICATE : 0);
        if (f.kind == kKindLerp)
        {
            chosen = D3DTOP_LERP;
            arg1 = a;
            arg2 = b;
            arg0 = c;
        }
        else if (f.kind == kKindMultiplyAdd)
        {
            chosen = D3DTOP_MULTIPLYADD;
            arg1 = a;
            arg2 = c;
            arg0 = b;
        }
        else
        {
            return false;
        }
    }
    else
    {
        // By operation and scale 1, 2, 4; DISABLE marks what stages cannot do.
        static const D3DTEXTUREOP kTable[8][3] = {
            {D3DTOP_SELECTARG1, D3DTOP_ADD, D3DTOP_DISABLE},
            {D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X},
            {D3DTOP_ADD, D3DTOP_DISABLE, D3DTOP_DISABLE},
            {D3DTOP_ADDSIGNED, D3DTOP_ADDSIGNED2X, D3DTOP_DISABLE},
            {D3DTOP_SUBTRACT, D3DTOP_DISABLE, D3DTOP_DISABLE},
            {D3DTOP_LERP, D3DTOP_DISABLE, D3DTOP_DISABLE},
            {D3DTOP_DOTPRODUCT3, D3DTOP_DISABLE, D3DTOP_DISABLE},
            {D3DTOP_DOTPRODUCT3, D3DTOP_DISABLE, D3DTOP_DISABLE},
        };
        const int scaleIndex = f.scale == 1 ? 0 : (f.scale == 2 ? 1 : (f.scale == 4 ? 2 : -1));
        if (f.operation < 0 || f.operation > 7 || scaleIndex < 0)
            return false;
        chosen = kTable[f.operation][scaleIndex];
        arg1 = a;
        arg2 = f.operation == 0 ? a : b;
    }
    if (chosen == D3DTOP_DISABLE || (caps & D3DTexOpCapsBit(chosen)) == 0)
        return false;
    op = chosen;
    return true;
}
} // namespace

bool TranslateCombinerToStages(std::uint32_t colorWord, std::uint32_t alphaWord, DWORD primaryArgument,
                               DWORD textureOpCaps, D3D9StageStates& states)
{
    D3D9StageStates result;
    if (!TranslateWord(colorWord, true, primaryArgument, textureOpCaps, result.colorOp, result.colorArg1,
                       result.colorArg2, result.colorArg0))
        return false;
    // A dot product of the colour leaves the alpha word nothing but a replace.
    std::uint32_t alpha = alphaWord;
    const CombinerFields colour = Decode(colorWord);
    if (!colour.threeOperands && colour.operation == 6)
        alpha &= ~0x0000FF00u;
    if (!TranslateWord(alpha, false, primaryArgument, textureOpCaps, result.alphaOp, result.alphaArg1,
                       result.alphaArg2, result.alphaArg0))
        return false;
    states = result;
    return true;
}
