/*
 * Assembles Direct3D shader assembly text into the token stream of vertex and pixel shaders.
 * AssembleShaderText cuts the text into lines and feeds them to an Assembler, whose first
 * non-blank line must name the version; each later line becomes one instruction token followed by
 * its parameter tokens. Operand parsing collects those parameters in a separate body, which is
 * appended to the output only if the line had no error. The finished stream is decoded and
 * validated unless the caller skips that, and D3DXAssembleShader wraps tokens and messages in
 * reference-counted buffers.
 */
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"

#include "PlatformDependent/Win/d3d9/StandInShaderCode.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
// The cast to unsigned char is required: tolower has undefined behaviour for negative values,
// which a plain char can hold for bytes above 127.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Text of white space alone becomes empty. This also drops the carriage return that stays at the
// end of a line when the text uses CRLF.
std::string Trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Succeeds only if the whole text is a number. Base 0 lets the prefix decide: "0x10" is 16 and
// "010" is octal 8. errno is cleared first because strtol sets it on overflow but never resets it.
bool ParseInteger(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 0);
    return errno == 0 && end == text.c_str() + text.size();
}

// The whole text must be consumed, so "1.5" passes and "1.5f" does not.
bool ParseFloat(const std::string& text, float& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Expects a lower-case letter; callers lower the text first. Position and colour names are equal
// here and may be mixed.
int ComponentOf(char c)
{
    switch (c)
    {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: return -1;
    }
}

// The index of a name is its D3DDECLUSAGE value, which Declaration writes straight into the token,
// so the order must not change.
const char* const kUsages[] = {"position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
                               "binormal", "tessfactor", "positiont", "color", "fog", "depth", "sample"};

struct Comparison
{
    const char* name;
    DWORD value;
};
// None of these values is 0, which lets Instruction use 0 for "no comparison found".
constexpr Comparison kComparisons[] = {{"gt", D3DSPC_GT}, {"eq", D3DSPC_EQ}, {"ge", D3DSPC_GE},
                                       {"lt", D3DSPC_LT}, {"ne", D3DSPC_NE}, {"le", D3DSPC_LE}};

// Turns lines into tokens while carrying the state that spans lines: the version, the declared
// registers and what a co-issued instruction needs to know of its predecessor. Call Line for each
// line in order and then Finish once. Errors are collected rather than thrown, so one pass can
// report several.
class Assembler
{
public:
    explicit Assembler(ShaderAssembly& out) : m_Out(out) {}

    void Line(int number, const std::string& raw)
    {
        m_Line = number;
        std::string text = raw;
        // Cutting at one marker and then at the other leaves the text before whichever comes
        // first.
        for (const char* marker : {"//", ";"})
        {
            const std::size_t comment = text.find(marker);
            if (comment != std::string::npos)
                text.resize(comment);
        }
        text = Trim(text);
        if (text.empty())
            return;
        // Version 0 means that no version line has been accepted yet, so the first line with
        // content has to be one.
        if (m_Version == 0)
        {
            Version(text);
            return;
        }
        Instruction(text);
    }

    void Finish()
    {
        // Reports a text of blank lines and comments. If an error has been counted already, the
        // missing version is not reported a second time.
        if (m_Version == 0 && m_Errors == 0)
            Error("", "the text has no version");
        // Vertex and pixel shaders share the same end token, so this constant serves both.
        m_Out.tokens.push_back(D3DVS_END);
    }

    int Errors() const { return m_Errors; }

private:
    // Builds one line such as "(12): error: unknown register 'q0'". An empty token leaves out the
    // quoted part.
    void Message(const char* kind, const std::string& token, const std::string& text)
    {
        // Appended piece by piece: GCC 12 warns about a literal joined to a temporary string.
        std::string& out = m_Out.messages;
        out += '(';
        out += std::to_string(m_Line);
        out += "): ";
        out += kind;
        out += ": ";
        out += text;
        if (!token.empty())
        {
            out += " '";
            out += token;
            out += '\'';
        }
        out += '\n';
    }
    // The count decides whether the assembly fails. Warnings go to Message directly and therefore
    // do not fail it.
    void Error(const std::string& token, const std::string& text)
    {
        ++m_Errors;
        Message("error", token, text);
    }

    // The line must be exactly one known name, in either case. The version becomes the first
    // token, where AssembleShaderText later reads it back, and its bit selects the instructions
    // and registers that the rest of the text may use.
    void Version(const std::string& text)
    {
        const std::string word = Lower(text);
        struct Known
        {
            const char* name;
            DWORD version;
        };
        static constexpr Known kVersions[] = {
            {"vs_1_1", D3DVS_VERSION(1, 1)}, {"vs_2_0", D3DVS_VERSION(2, 0)}, {"vs_3_0", D3DVS_VERSION(3, 0)},
            {"ps_1_1", D3DPS_VERSION(1, 1)}, {"ps_2_0", D3DPS_VERSION(2, 0)}, {"ps_3_0", D3DPS_VERSION(3, 0)},
        };
        for (const Known& known : kVersions)
        {
            if (word == known.name)
            {
                m_Version = known.version;
                m_Bit = ShaderVersionBitOf(m_Version);
                m_Out.tokens.push_back(m_Version);
                return;
            }
        }
        // Without a version nothing after it can be read.
        Error(text, "unknown shader version");
        m_Version = 0;
        m_Stopped = true;
    }

    // Version 1.x tokens have another layout: no instruction length, and no token of its own for a
    // relative address.
    bool ModelOne() const { return ShaderMajorVersion(m_Version) < 2; }
    bool Vertex() const { return IsVertexShaderVersion(m_Version); }

    // A register name with its number: the type, the number and whether the name takes one.
    bool RegisterName(const std::string& word, DWORD& type, int& index, bool& relativeAllowed)
    {
        // Fixed names are tried before prefixes because several begin like a numbered register:
        // "vpos" starts with "v" and "al" with "a". Case is ignored throughout.
        const std::string lower = Lower(word);
        struct Fixed
        {
            const char* name;
            DWORD type;
            int index;
        };
        static constexpr Fixed kFixed[] = {
            {"opos", D3DSPR_RASTOUT, D3DSRO_POSITION}, {"ofog", D3DSPR_RASTOUT, D3DSRO_FOG},
            {"opts", D3DSPR_RASTOUT, D3DSRO_POINT_SIZE}, {"odepth", D3DSPR_DEPTHOUT, 0},
            {"vpos", D3DSPR_MISCTYPE, D3DSMO_POSITION}, {"vface", D3DSPR_MISCTYPE, D3DSMO_FACE},
            {"al", D3DSPR_LOOP, 0},
        };
        for (const Fixed& fixed : kFixed)
        {
            if (lower == fixed.name)
            {
                type = fixed.type;
                index = fixed.index;
                relativeAllowed = false;
                return true;
            }
        }
        struct Prefix
        {
            const char* name;
            DWORD type;
        };
        // Longer prefixes first.
        static constexpr Prefix kPrefixes[] = {
            {"od", D3DSPR_ATTROUT}, {"ot", D3DSPR_TEXCRDOUT}, {"oc", D3DSPR_COLOROUT}, {"o", D3DSPR_OUTPUT},
            {"r", D3DSPR_TEMP},     {"v", D3DSPR_INPUT},      {"c", D3DSPR_CONST},     {"a", D3DSPR_ADDR},
            {"t", D3DSPR_TEXTURE},  {"s", D3DSPR_SAMPLER},    {"i", D3DSPR_CONSTINT},  {"b", D3DSPR_CONSTBOOL},
            {"p", D3DSPR_PREDICATE}, {"l", D3DSPR_LABEL},
        };
        // The first prefix that fits decides, and a bad number after it fails the name instead of
        // trying shorter prefixes. "oC1" thus matches "oc" with 1 and never reaches "o".
        for (const Prefix& prefix : kPrefixes)
        {
            const std::size_t length = std::strlen(prefix.name);
            if (lower.compare(0, length, prefix.name) != 0)
                continue;
            const std::string digits = lower.substr(length);
            if (digits.empty() && prefix.type == D3DSPR_CONST)
            {
                // "c[a0.x + n]": the number comes from the brackets.
                type = prefix.type;
                index = 0;
                relativeAllowed = true;
                return true;
            }
            long value = 0;
            // The digit test keeps out signs and spaces, which strtol would accept, as in "c-1". A
            // register number has 11 bits in a parameter token, hence the limit of 2047.
            if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])) || !ParseInteger(digits, value) ||
                value > 2047)
                return false;
            type = prefix.type;
            index = static_cast<int>(value);
            relativeAllowed = prefix.type == D3DSPR_CONST || prefix.type == D3DSPR_INPUT || prefix.type == D3DSPR_OUTPUT;
            return true;
        }
        return false;
    }

    // Valid numbers run from 0 to count - 1, so a count of 0 refuses the register type altogether.
    // The cases below adjust the table's count where the type alone does not tell whether the
    // register exists.
    bool VersionHasRegister(DWORD type, int index, const std::string& token)
    {
        int count = ShaderRegisterCount(m_Version, type);
        if (type == D3DSPR_CONST && Vertex())
            count = 8192; // the caps decide at creation
        if (type == D3DSPR_RASTOUT && !Vertex())
            count = 0;
        // Address and texture registers share one type value, so in a pixel shader this type means
        // "t" registers, which ps_3_0 does not have.
        if (type == D3DSPR_ADDR && !Vertex() && m_Bit == kShaderPS30)
            count = 0;
        if (index >= count)
        {
            Error(token, "register outside this version's registers");
            return false;
        }
        return true;
    }

    // Register with optional brackets: "c12", "c[a0.x + 3]", "c60[a0.x]", "v[aL]".
    bool Register(const std::string& text, ShaderParameter& p, std::vector<DWORD>& extra)
    {
        // Splits "c60[a0.x + 3]" into the name "c60" and the inner text "a0.x + 3", and leaves
        // type, number and relative address in p. An additional token for the address register
        // goes to extra, which the caller must append directly after the register's own token.
        std::string name = text;
        std::string inside;
        const std::size_t open = text.find('[');
        if (open != std::string::npos)
        {
            // The bracket must close at the very end of the text; a mask or swizzle has been
            // removed by the caller.
            const std::size_t close = text.find(']', open);
            if (close == std::string::npos || close != text.size() - 1)
            {
                Error(text, "unclosed relative address");
                return false;
            }
            name = text.substr(0, open);
            inside = text.substr(open + 1, close - open - 1);
        }
        bool relativeAllowed = false;
        if (!RegisterName(name, p.type, p.index, relativeAllowed))
        {
            Error(text, "unknown register");
            return false;
        }
        // D3DSPR_TEXTURE and D3DSPR_ADDR have the same value, so the type cannot tell "t0" from
        // "a0". The first letter does: vertex shaders have only "a" and pixel shaders only "t".
        if (Vertex() && p.type == D3DSPR_TEXTURE && name[0] != 'a' && name[0] != 'A')
        {
            Error(text, "unknown register");
            return false;
        }
        if (!Vertex() && p.type == D3DSPR_ADDR && (name[0] == 'a' || name[0] == 'A'))
        {
            Error(text, "unknown register");
            return false;
        }
        if (open == std::string::npos)
        {
            // RegisterName accepts a bare "c" for the sake of "c[...]"; without brackets there is
            // no number to take.
            if (name.size() == 1 && p.type == D3DSPR_CONST)
            {
                Error(text, "a constant without its number");
                return false;
            }
            return VersionHasRegister(p.type, p.index, text);
        }
        if (!relativeAllowed)
        {
            Error(text, "this register cannot be addressed relatively");
            return false;
        }
        // Terms joined by '+': at most one address register and numbers.
        std::string address;
        // For "c60[a0.x + 3]" the terms are "a0.x", kept as the address, and 3, added to 60 to
        // give 63. Numbers may repeat and add up, but a second term that is no number is an error,
        // as is an empty one, so "c[]" fails.
        long offset = 0;
        std::size_t start = 0;
        while (start <= inside.size())
        {
            std::size_t plus = inside.find('+', start);
            if (plus == std::string::npos)
                plus = inside.size();
            const std::string term = Trim(inside.substr(start, plus - start));
            long number = 0;
            if (ParseInteger(term, number) && number >= 0 && number < 8192)
                offset += number;
            else if (address.empty() && !term.empty())
                address = Lower(term);
            else
            {
                Error(text, "bad relative address");
                return false;
            }
            start = plus + 1;
        }
        p.index += static_cast<int>(offset);
        // With numbers alone, as in "c[12]", the result is the plain register c12 without the
        // relative flag.
        if (address.empty())
            return VersionHasRegister(p.type, p.index, text);
        int component = 0;
        // Sorts out the address register: aL, a0 with one component, or a0 alone, which means its
        // x component.
        if (address == "al")
            p.relativeType = D3DSPR_LOOP;
        else if (address.size() == 4 && address.compare(0, 3, "a0.") == 0 && ComponentOf(address[3]) >= 0)
        {
            p.relativeType = D3DSPR_ADDR;
            component = ComponentOf(address[3]);
        }
        else if (address == "a0")
            p.relativeType = D3DSPR_ADDR;
        else
        {
            Error(address, "bad address register");
            return false;
        }
        // Among pixel shaders only ps_3_0 has relative addressing, and there only inputs through
        // aL, as in "v[aL]".
        if (!Vertex() && !(m_Bit == kShaderPS30 && p.type == D3DSPR_INPUT && p.relativeType == D3DSPR_LOOP))
        {
            Error(text, "relative addressing is not in pixel shaders of this version");
            return false;
        }
        // The vs_1_1 token has just a flag for relative addressing and no room to name a register
        // or component, so the one form it can mean is a0.x on a constant.
        if (m_Bit == kShaderVS11 && (p.relativeType != D3DSPR_ADDR || component != 0 || p.type != D3DSPR_CONST))
        {
            Error(text, "vs_1_1 addresses constants through a0.x only");
            return false;
        }
        if (p.relativeType == D3DSPR_LOOP && (m_Bit & (kShaderVS20 | kShaderVS30 | kShaderPS30)) == 0)
        {
            Error(text, "aL is not in this version");
            return false;
        }
        p.relative = true;
        p.relativeComponent = component;
        if (!ModelOne())
        {
            // The component fills all four 2-bit swizzle fields. Multiplying by 0x55 copies it: y
            // is 1 and gives 0x55, z is 2 and gives 0xAA, w is 3 and gives 0xFF.
            const DWORD replicate = static_cast<DWORD>(component) * 0x55u;
            extra.push_back(0x80000000u | ShaderRegisterTypeBits(p.relativeType) | (replicate << D3DSP_SWIZZLE_SHIFT));
        }
        // Tests the number with the offset added. What the address register holds at run time is
        // not known here and is not covered.
        return VersionHasRegister(p.type, p.index, text);
    }

    // Components must rise strictly, so "xz" gives 1 | 4 = 5 while "zx" and "xx" fail. Starting
    // last at -1 also catches unknown letters, for which ComponentOf returns -1. An empty mask
    // after the dot is refused at the end.
    bool WriteMask(const std::string& letters, DWORD& mask, const std::string& token)
    {
        mask = 0;
        int last = -1;
        for (char c : letters)
        {
            const int component = ComponentOf(c);
            if (component <= last)
            {
                Error(token, "bad write mask");
                return false;
            }
            mask |= 1u << component;
            last = component;
        }
        if (mask == 0)
        {
            Error(token, "bad write mask");
            return false;
        }
        return true;
    }

    // Packs two bits per component, x lowest. When letters run out the last one repeats: "xy" is
    // read as x, y, y, y and gives 4 + 16 + 64 = 0x54, and "w" alone gives 0xFF.
    bool Swizzle(const std::string& letters, DWORD& swizzle, const std::string& token)
    {
        if (letters.empty() || letters.size() > 4)
        {
            Error(token, "bad swizzle");
            return false;
        }
        swizzle = 0;
        int component = 0;
        for (std::size_t i = 0; i < 4; ++i)
        {
            if (i < letters.size())
            {
                component = ComponentOf(letters[i]);
                if (component < 0)
                {
                    Error(token, "bad swizzle");
                    return false;
                }
            }
            swizzle |= static_cast<DWORD>(component) << (2 * i);
        }
        return true;
    }

    // Bit 31 marks a parameter token as opposed to an instruction token. Mask, swizzle and
    // modifiers are added by Destination and Source, as they share the remaining bits differently.
    DWORD ParameterToken(const ShaderParameter& p) const
    {
        return 0x80000000u | ShaderRegisterTypeBits(p.type) | static_cast<DWORD>(p.index) |
               (p.relative ? D3DSHADER_ADDRMODE_RELATIVE : 0u);
    }

    // Appends the register's token, then the address token if there is one. Without a mask in the
    // text, the mask that ShaderParameter starts with applies.
    bool Destination(const std::string& text, DWORD resultModifier, int shift, std::vector<DWORD>& out)
    {
        ShaderParameter p;
        std::string name = text;
        const std::size_t dot = text.rfind('.');
        // The last dot starts a write mask only if no bracket closes after it; in "o[a0.x]" the
        // dot belongs to the address.
        if (dot != std::string::npos && text.find(']', dot) == std::string::npos)
        {
            name = text.substr(0, dot);
            if (!WriteMask(Lower(text.substr(dot + 1)), p.mask, text))
                return false;
        }
        std::vector<DWORD> extra;
        if (!Register(name, p, extra))
            return false;
        // The shift is kept as four bits in two's complement, so a division by 2, which is -1, is
        // stored as 0xF.
        DWORD token = ParameterToken(p) | (p.mask << 16) | resultModifier |
                      ((static_cast<DWORD>(shift) & 0xF) << D3DSP_DSTSHIFT_SHIFT);
        out.push_back(token);
        out.insert(out.end(), extra.begin(), extra.end());
        // Callers examine the register through this member after a successful call; a failed call
        // leaves the previous one in place.
        m_LastDestination = p;
        return true;
    }

    // Reads prefixes, register, swizzle and modifier, and appends one token, or two if the address
    // needs its own. The prefixes are recognised in the order "1-", "-", "!", and the conflicts
    // between them are refused further down, when the modifier is known.
    bool Source(const std::string& raw, std::vector<DWORD>& out)
    {
        std::string text = raw;
        bool negate = false;
        bool complement = false;
        bool logicalNot = false;
        if (text.compare(0, 2, "1-") == 0)
        {
            complement = true;
            text = Trim(text.substr(2));
        }
        if (!text.empty() && text[0] == '-')
        {
            negate = true;
            text = Trim(text.substr(1));
        }
        if (!text.empty() && text[0] == '!')
        {
            logicalNot = true;
            text = Trim(text.substr(1));
        }
        // The register ends at the first '.' or '_' outside brackets.
        std::size_t end = 0;
        // Brackets are counted so that the dot in "c[a0.x].y" at the address is passed over and
        // the register text ends before ".y".
        int brackets = 0;
        while (end < text.size())
        {
            const char c = text[end];
            if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (brackets == 0 && (c == '.' || c == '_'))
                break;
            ++end;
        }
        ShaderParameter p;
        std::vector<DWORD> extra;
        if (!Register(text.substr(0, end), p, extra))
            return false;
        std::string modifier;
        std::string rest = text.substr(end);
        // Each piece starts with its own '.' or '_', so swizzle and modifier may come in either
        // order: "r0_bx2.xyz" and "r0.xyz_bx2" mean the same.
        while (!rest.empty())
        {
            std::size_t next = 1;
            while (next < rest.size() && rest[next] != '.' && rest[next] != '_')
                ++next;
            const std::string piece = Lower(rest.substr(0, next));
            if (piece[0] == '.')
            {
                if (!Swizzle(piece.substr(1), p.swizzle, raw))
                    return false;
            }
            else if (modifier.empty())
                modifier = piece.substr(1);
            else
            {
                Error(raw, "a second source modifier");
                return false;
            }
            rest = rest.substr(next);
        }
        // Negation has no bit of its own in the token; it is part of the modifier value, so each
        // modifier has a second, negated value. "-r0_bx2" becomes D3DSPSM_SIGNNEG.
        DWORD sourceModifier = D3DSPSM_NONE;
        const bool pixelOne = m_Bit == kShaderPS11;
        if (modifier.empty())
            sourceModifier = negate ? D3DSPSM_NEG : D3DSPSM_NONE;
        else if (modifier == "bias" && pixelOne)
            sourceModifier = negate ? D3DSPSM_BIASNEG : D3DSPSM_BIAS;
        else if (modifier == "bx2" && pixelOne)
            sourceModifier = negate ? D3DSPSM_SIGNNEG : D3DSPSM_SIGN;
        else if (modifier == "abs" && (m_Bit & (kShaderVS30 | kShaderPS30)) != 0)
            sourceModifier = negate ? D3DSPSM_ABSNEG : D3DSPSM_ABS;
        else
        {
            Error(raw, "unknown source modifier");
            return false;
        }
        if (complement)
        {
            // The token holds a single modifier, so the complement cannot be combined with
            // another. This also refuses "1--r0", because the minus has already become
            // D3DSPSM_NEG.
            if (!pixelOne || sourceModifier != D3DSPSM_NONE)
            {
                Error(raw, "1- is only for 1.x pixel shaders, alone");
                return false;
            }
            sourceModifier = D3DSPSM_COMP;
        }
        if (logicalNot)
        {
            if (sourceModifier != D3DSPSM_NONE || (p.type != D3DSPR_CONSTBOOL && p.type != D3DSPR_PREDICATE))
            {
                Error(raw, "! applies to boolean constants alone");
                return false;
            }
            sourceModifier = D3DSPSM_NOT;
        }
        out.push_back(ParameterToken(p) | (p.swizzle << D3DSP_SWIZZLE_SHIFT) | (sourceModifier << D3DSP_SRCMOD_SHIFT));
        out.insert(out.end(), extra.begin(), extra.end());
        return true;
    }

    // Splits at commas outside brackets and trims each part. Empty parts are kept, so "r0, c0,"
    // gives three operands and fails the caller's count instead of passing unnoticed.
    static std::vector<std::string> Operands(const std::string& text)
    {
        std::vector<std::string> operands;
        // Without this test an instruction that takes no operands would appear to have one empty
        // operand.
        if (Trim(text).empty())
            return operands;
        std::size_t start = 0;
        int brackets = 0;
        // The loop runs one step past the last character so that the final operand, which no comma
        // ends, is stored too.
        for (std::size_t i = 0; i <= text.size(); ++i)
        {
            if (i < text.size() && text[i] == '[')
                ++brackets;
            if (i < text.size() && text[i] == ']')
                --brackets;
            if (i == text.size() || (text[i] == ',' && brackets == 0))
            {
                operands.push_back(Trim(text.substr(start, i - start)));
                start = i + 1;
            }
        }
        return operands;
    }

    // Writes a usage token and then the register. "dcl_texcoord1 v0" gives usage 5 and index 1, so
    // the first token is 0x80010005. Problems are reported through Error; the caller sees the
    // raised count and drops the body.
    void Declaration(const std::vector<std::string>& modifiers, const std::vector<std::string>& operands,
                     const std::string& mnemonic, DWORD resultModifier, std::vector<DWORD>& body)
    {
        if (operands.size() != 1)
        {
            Error(mnemonic, "dcl takes one register");
            return;
        }
        DWORD usage = 0x80000000u;
        bool sampler = false;
        if (!modifiers.empty())
        {
            const std::string& kind = modifiers[0];
            if (kind == "2d" || kind == "cube" || kind == "volume")
            {
                usage |= kind == "2d" ? D3DSTT_2D : kind == "cube" ? D3DSTT_CUBE : D3DSTT_VOLUME;
                sampler = true;
            }
            else
            {
                bool found = false;
                for (DWORD u = 0; u < sizeof(kUsages) / sizeof(kUsages[0]) && !found; ++u)
                {
                    const std::size_t length = std::strlen(kUsages[u]);
                    // A prefix match alone does not settle the usage. "positiont" also begins with
                    // "position", but the remaining "t" is no number, so the search goes on to the
                    // right entry.
                    if (kind.compare(0, length, kUsages[u]) != 0)
                        continue;
                    const std::string digits = kind.substr(length);
                    long index = 0;
                    if (!digits.empty() && (!ParseInteger(digits, index) || index < 0 || index > 15))
                        continue;
                    usage |= u | (static_cast<DWORD>(index) << D3DSP_DCL_USAGEINDEX_SHIFT);
                    found = true;
                }
                if (!found)
                {
                    Error(mnemonic, "unknown declaration usage");
                    return;
                }
            }
        }
        body.push_back(usage);
        const std::size_t at = body.size();
        if (!Destination(operands[0], resultModifier, 0, body))
            return;
        const ShaderParameter& d = m_LastDestination;
        // Texture type and sampler register go together, so either one without the other is an
        // error.
        if (sampler != (d.type == D3DSPR_SAMPLER))
        {
            Error(operands[0], sampler ? "a texture type declares a sampler" : "a sampler needs its texture type");
            return;
        }
        // Inputs of vertex shaders and of ps_3_0 are matched to their data by usage. Other pixel
        // shader versions may declare a plain "dcl v0".
        if (d.type == D3DSPR_INPUT && (Vertex() || m_Bit == kShaderPS30) && modifiers.empty())
        {
            Error(operands[0], "an input declaration needs its usage");
            return;
        }
        if (d.type == D3DSPR_INPUT || (d.type == D3DSPR_OUTPUT && m_Bit == kShaderVS30))
        {
            // Inputs are recorded from bit 0 and vs_3_0 outputs from bit 32, each in its own word
            // of m_Declared. An input declared again earns a warning; an output declared again
            // passes silently.
            const int slot = d.type == D3DSPR_INPUT ? d.index : 32 + d.index;
            if (slot < 64 && (m_Declared[slot / 32] & (1u << (slot % 32))) != 0 && d.type == D3DSPR_INPUT)
                Message("warning", operands[0], "input declared twice");
            if (slot < 64)
                m_Declared[slot / 32] |= 1u << (slot % 32);
        }
        (void)at;
    }

    // Writes the register and then its values, four for def and defi and one for defb. Values
    // already written before a bad one do no harm, because Instruction discards the whole body
    // after an error.
    void Define(const std::string& base, const std::vector<std::string>& operands, std::vector<DWORD>& body)
    {
        const std::size_t valueCount = base == "defb" ? 1 : 4;
        if (operands.size() != valueCount + 1)
        {
            Error(base, "wrong number of values");
            return;
        }
        if (!Destination(operands[0], 0, 0, body))
            return;
        const DWORD wanted = base == "def" ? D3DSPR_CONST : base == "defi" ? D3DSPR_CONSTINT : D3DSPR_CONSTBOOL;
        // Destination accepts any register, so the kind is checked afterwards: def needs "c", defi
        // "i" and defb "b". A relative address has no meaning for a definition.
        if (m_LastDestination.type != wanted || m_LastDestination.relative)
        {
            Error(operands[0], "defines another kind of register");
            return;
        }
        for (std::size_t i = 1; i < operands.size(); ++i)
        {
            const std::string value = Lower(operands[i]);
            if (base == "def")
            {
                float f = 0.0f;
                if (!ParseFloat(value, f))
                {
                    Error(operands[i], "bad number");
                    return;
                }
                DWORD bits = 0;
                // The token carries the float's bit pattern, not a converted number: 1.0 becomes
                // 0x3F800000.
                std::memcpy(&bits, &f, sizeof(bits));
                body.push_back(bits);
            }
            else if (base == "defi")
            {
                long n = 0;
                // The limits matter where long has 64 bits. The lowest is written as a subtraction
                // because 2147483648 does not fit a 32-bit long before the minus is applied.
                if (!ParseInteger(value, n) || n < -2147483647L - 1 || n > 2147483647L)
                {
                    Error(operands[i], "bad integer");
                    return;
                }
                body.push_back(static_cast<DWORD>(static_cast<std::int32_t>(n)));
            }
            else if (value == "true" || value == "false")
                body.push_back(value == "true" ? 1u : 0u);
            else
            {
                Error(operands[i], "bad boolean");
                return;
            }
        }
    }

    // Handles one line in stages: co-issue sign, predicate, mnemonic with its modifiers, operands,
    // and finally the checks that need the finished body. A return before the end leaves the
    // output as it was, so a bad line adds no tokens. The text must not be empty, which Line
    // ensures.
    void Instruction(std::string text)
    {
        if (m_Stopped)
            return;
        bool coissue = false;
        if (text[0] == '+')
        {
            coissue = true;
            text = Trim(text.substr(1));
        }
        // "(p0) add ..." or "(!p0.x) add ...": the instruction runs where the predicate holds.
        std::string predicate;
        // The text is tested again because a line of just "+" is empty by now.
        if (!text.empty() && text[0] == '(')
        {
            const std::size_t close = text.find(')');
            if (close == std::string::npos)
            {
                Error(text, "unclosed predicate");
                return;
            }
            predicate = Trim(text.substr(1, close - 1));
            text = Trim(text.substr(close + 1));
            if ((m_Bit & (kShaderVS30 | kShaderPS30)) == 0)
            {
                Error(predicate, "predication is not in this version");
                return;
            }
        }
        std::size_t space = 0;
        while (space < text.size() && !std::isspace(static_cast<unsigned char>(text[space])))
            ++space;
        const std::string mnemonic = Lower(text.substr(0, space));
        const std::vector<std::string> operands = Operands(text.substr(space));
        // Predication: "(p0) add ..." is not part of the versions the stand-in reads first.
        std::vector<std::string> pieces;
        // Cuts the mnemonic at underscores: "mul_x2_sat" gives "mul", "x2" and "sat". Even an
        // empty mnemonic yields one piece, so pieces[0] exists.
        std::size_t start = 0;
        while (start <= mnemonic.size())
        {
            std::size_t underscore = mnemonic.find('_', start);
            if (underscore == std::string::npos)
                underscore = mnemonic.size();
            pieces.push_back(mnemonic.substr(start, underscore - start));
            start = underscore + 1;
        }
        std::string base = pieces[0];
        std::vector<std::string> modifiers(pieces.begin() + 1, pieces.end());
        DWORD controls = 0;
        // These two share the opcode of texld and differ only in the control bits, so the lookup
        // below uses the common name.
        if (base == "texldp" || base == "texldb")
        {
            controls = base == "texldp" ? D3DSI_TEXLD_PROJECT : D3DSI_TEXLD_BIAS;
            base = "texld";
        }
        // The version bit takes part in the lookup, so an instruction that exists only in other
        // versions is unknown here.
        const ShaderInstructionInfo* info = FindShaderInstruction(base, m_Bit);
        if (info == nullptr)
        {
            Error(mnemonic, "unknown instruction in this version");
            return;
        }
        DWORD resultModifier = 0;
        int shift = 0;
        std::vector<std::string> declarationKind;
        for (std::size_t i = 0; i < modifiers.size(); ++i)
        {
            const std::string& m = modifiers[i];
            const bool comparing = base == "ifc" || base == "breakc" || base == "setp";
            // The first modifier of dcl is its usage or texture type and is left to Declaration.
            // "pp" and "centroid" are excepted, as they are result modifiers even in first place.
            if (base == "dcl" && i == 0 && m != "pp" && m != "centroid")
            {
                declarationKind.push_back(m);
                continue;
            }
            if (comparing && i == 0)
            {
                for (const Comparison& comparison : kComparisons)
                {
                    if (m == comparison.name)
                        controls = comparison.value << D3DSP_OPCODESPECIFICCONTROL_SHIFT;
                }
                if (controls == 0)
                {
                    Error(mnemonic, "unknown comparison");
                    return;
                }
                continue;
            }
            DWORD bit = 0;
            if (m == "sat")
                bit = D3DSPDM_SATURATE;
            else if (m == "pp" && !ModelOne())
                bit = D3DSPDM_PARTIALPRECISION;
            else if (m == "centroid" && !Vertex() && !ModelOne())
                bit = D3DSPDM_MSAMPCENTROID;
            else if (m_Bit == kShaderPS11 && shift == 0 &&
                     (m == "x2" || m == "x4" || m == "x8" || m == "d2" || m == "d4" || m == "d8"))
            {
                // Turns the factor into a power of two: x2, x4 and x8 give 1, 2 and 3, and d2, d4
                // and d8 the same negated. Since a shift is never 0 once set, the test above
                // refuses a second one.
                const int amount = m[1] - '0';
                const int steps = amount == 2 ? 1 : amount == 4 ? 2 : 3;
                shift = m[0] == 'x' ? steps : -steps;
                continue;
            }
            else
            {
                Error(mnemonic, "unknown or repeated instruction modifier");
                return;
            }
            if ((resultModifier & bit) != 0)
            {
                Error(mnemonic, "modifier given twice");
                return;
            }
            resultModifier |= bit;
        }
        // Catches the bare form, such as "ifc r0.x, r1.x"; the loop sees a comparison only if
        // there is a modifier at all.
        if ((base == "ifc" || base == "breakc" || base == "setp") && controls == 0)
        {
            Error(mnemonic, "a comparison is needed");
            return;
        }
        if (coissue && (m_Bit != kShaderPS11 || info->kind != kShaderArithmetic))
        {
            Error(mnemonic, "co-issue is only for arithmetic of 1.x pixel shaders");
            return;
        }
        // The partner has to stand alone, so a third instruction cannot join a pair that is
        // already complete.
        if (coissue && !m_LastWasLoneArithmetic)
        {
            Error(mnemonic, "co-issue needs an arithmetic instruction of its own before it");
            return;
        }
        const bool lone = !coissue && info->kind == kShaderArithmetic && base != "def";
        std::vector<DWORD> body;
        // Declaration and Define return nothing, so a change in the error count is how their
        // failure shows.
        const std::size_t errorsBefore = static_cast<std::size_t>(m_Errors);
        if (base == "dcl")
            Declaration(declarationKind, operands, mnemonic, resultModifier, body);
        else if (base == "def" || base == "defi" || base == "defb")
            Define(base, operands, body);
        else
        {
            // Destinations come first in the text, then sources. The table's two numbers therefore
            // fix both the count of operands and how each is parsed.
            const std::size_t wanted = static_cast<std::size_t>(info->destinations + info->sources);
            if (operands.size() != wanted)
            {
                Error(mnemonic, std::string("takes ") + std::to_string(wanted) + " operands, not " +
                                    std::to_string(operands.size()));
                return;
            }
            for (std::size_t i = 0; i < operands.size(); ++i)
            {
                const bool ok = i < static_cast<std::size_t>(info->destinations)
                                    ? Destination(operands[i], resultModifier, shift, body)
                                    : Source(operands[i], body);
                if (!ok)
                    return;
                // The predicate's token follows the destination's.
                if (!predicate.empty() && i + 1 == static_cast<std::size_t>(info->destinations))
                {
                    if (!Source(predicate, body))
                        return;
                }
            }
            // Here the loop had no destination after which to place the predicate. Its token is
            // appended and then moved to the front, so source, source, predicate becomes
            // predicate, source, source.
            if (!predicate.empty() && info->destinations == 0)
            {
                if (!Source(predicate, body))
                    return;
                // Without a destination the predicate comes first, before the sources.
                std::rotate(body.begin(), body.end() - 1, body.end());
            }
            // Result modifiers are stored in the destination token. Without one they would be lost
            // silently.
            if (info->destinations == 0 && resultModifier != 0)
            {
                Error(mnemonic, "modifier on an instruction without a result");
                return;
            }
        }
        if (static_cast<std::size_t>(m_Errors) != errorsBefore)
            return;
        // m_LastDestination is this instruction's own only if it has a destination. The masks must
        // be 0x7 for colour and 0x8 for alpha, in either order.
        if (info->destinations > 0 && (coissue || lone))
        {
            const DWORD mask = m_LastDestination.mask;
            // A pair writes colour in one instruction and alpha in the other.
            if (coissue && !((m_LoneMask == 0x7 && mask == 0x8) || (m_LoneMask == 0x8 && mask == 0x7)))
            {
                Error(mnemonic, "a co-issued pair must write colour and alpha apart");
                return;
            }
            m_LoneMask = mask;
        }
        // Set for each instruction that passed the checks above, so anything else between two
        // arithmetic instructions, such as a texture load, breaks the pairing.
        m_LastWasLoneArithmetic = lone;
        DWORD token = info->opcode | controls | (coissue ? D3DSI_COISSUE : 0u) |
                      (predicate.empty() ? 0u : D3DSHADER_INSTRUCTION_PREDICATED);
        // From version 2 on, the instruction token states how many parameter tokens follow, so
        // "mad r0, r1, r2, r3" carries 4. The field has four bits, hence the limit of 15. Version
        // 1.x has no such field.
        if (!ModelOne())
        {
            if (body.size() > 15)
            {
                Error(mnemonic, "too many parameter tokens");
                return;
            }
            token |= static_cast<DWORD>(body.size()) << D3DSI_INSTLENGTH_SHIFT;
        }
        m_Out.tokens.push_back(token);
        m_Out.tokens.insert(m_Out.tokens.end(), body.begin(), body.end());
    }

    ShaderAssembly& m_Out;
    int m_Line = 0;
    int m_Errors = 0;
    bool m_Stopped = false;
    DWORD m_Version = 0;
    // The single bit of m_Version in the kShader masks, so one test can cover several versions.
    unsigned m_Bit = 0;
    // One bit per declared register: word 0 for inputs, word 1 for vs_3_0 outputs.
    DWORD m_Declared[2] = {};
    // True while the preceding instruction can still take a co-issued partner.
    bool m_LastWasLoneArithmetic = false;
    // The write mask of the last lone arithmetic instruction.
    DWORD m_LoneMask = 0;
    ShaderParameter m_LastDestination;
};

// Owns a block of bytes for the caller, either the messages or the finished tokens. It starts with
// the one reference that the caller receives and deletes itself when the last is released.
class StandInTextBuffer final : public ID3DXBuffer
{
public:
    explicit StandInTextBuffer(std::vector<unsigned char> bytes) : m_Bytes(std::move(bytes)) {}
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override
    {
        // The count is copied because the member no longer exists after the delete.
        const UINT left = --m_RefCount;
        if (left == 0)
            delete this;
        return left;
    }
    void* GetBufferPointer() override { return m_Bytes.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(m_Bytes.size()); }

private:
    std::vector<unsigned char> m_Bytes;
    UINT m_RefCount = 1;
};
} // namespace

// Runs the lines through the Assembler and then checks the result as a whole. On failure the
// tokens are empty and the messages tell why; on success the messages may still hold warnings.
ShaderAssembly AssembleShaderText(const char* text, std::size_t length, bool skipValidation)
{
    ShaderAssembly out;
    Assembler assembler(out);
    std::size_t start = 0;
    int line = 1;
    // The text ends at its length or its first NUL, as a C string would.
    std::size_t end = 0;
    while (end < length && text[end] != '\0')
        ++end;
    // The comparison includes end, so a last line without a newline is read, and an empty text
    // still yields one empty line. Line numbers start at 1.
    while (start <= end)
    {
        std::size_t newline = start;
        while (newline < end && text[newline] != '\n')
            ++newline;
        assembler.Line(line++, std::string(text + start, newline - start));
        start = newline + 1;
    }
    assembler.Finish();
    out.succeeded = assembler.Errors() == 0;
    if (out.succeeded && !skipValidation)
    {
        DecodedShader decoded;
        std::string error;
        // The first token is the version, which is certain to be there because an assembly without
        // errors has read one.
        const int constants = ShaderRegisterCount(out.tokens[0], D3DSPR_CONST);
        if (!DecodeShaderTokens(out.tokens.data(), out.tokens.size(), decoded, error) ||
            !ValidateShader(decoded, constants, error))
        {
            // The decoder and validator work on tokens, so this message has no line number.
            out.messages += "error: " + error + "\n";
            out.succeeded = false;
        }
    }
    // Clears what was assembled so that a caller cannot use a partial program.
    if (!out.succeeded)
        out.tokens.clear();
    return out;
}

// Both outputs are set to null first, so every early return leaves them defined. Macro definitions
// and include handlers are not supported, and passing one is refused. The error buffer is
// optional, but the shader buffer is not.
HRESULT D3DXAssembleShader(const char* source, UINT sourceLength, const void* defines, void* include, DWORD flags,
                           ID3DXBuffer** outShader, ID3DXBuffer** outErrors)
{
    if (outShader != nullptr)
        *outShader = nullptr;
    if (outErrors != nullptr)
        *outErrors = nullptr;
    if (source == nullptr || outShader == nullptr || defines != nullptr || include != nullptr)
        return D3DERR_INVALIDCALL;
    const ShaderAssembly assembly = AssembleShaderText(source, sourceLength, (flags & D3DXSHADER_SKIPVALIDATION) != 0);
    // The extra byte takes in the terminating NUL, so the buffer can be read as a C string. This
    // comes before the success test, so warnings reach the caller of a shader that assembled.
    if (outErrors != nullptr && !assembly.messages.empty())
        *outErrors = new StandInTextBuffer(std::vector<unsigned char>(assembly.messages.c_str(),
                                                                  assembly.messages.c_str() + assembly.messages.size() + 1));
    if (!assembly.succeeded)
        return D3DXERR_INVALIDDATA;
    // The buffer holds bytes, so the tokens are copied as they lie in memory, four bytes for each
    // DWORD.
    std::vector<unsigned char> code(assembly.tokens.size() * sizeof(DWORD));
    std::memcpy(code.data(), assembly.tokens.data(), code.size());
    *outShader = new StandInTextBuffer(std::move(code));
    return D3D_OK;
}
