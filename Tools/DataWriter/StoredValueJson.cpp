/*
 * Translates between an object's serialized bytes and ordered JSON, led in both directions by the
 * type tree. The decoder walks bytes of either byte order, checks each read against the object's
 * size and aligns by position in the file; the encoder takes a complete JSON object and writes
 * native bytes aligned from the start of its buffer. Both choose by the same node shapes and the
 * same table of primitive types, so a change to one side usually needs its counterpart in the
 * other. Special floats and invalid text get a JSON-friendly form on the way out.
 */
#include "Tools/DataWriter/StoredValueJson.h"

#include "PlatformDependent/Win/Utf8.h"
#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{
typedef nlohmann::ordered_json Json;

enum class PrimitiveKind
{
    kBool,
    kSigned,
    kUnsigned,
    kFloat,
    kDouble,
};

// For integers the width here, not the node's byteCount, decides how many bytes are read or
// written.
struct Primitive
{
    const char* typeName;
    int width;
    PrimitiveKind kind;
};

// A leaf whose type name is not listed is opaque: it decodes to an empty object and encodes as
// zeros. Integer widths have to stay at 4 or below, because DecodeInteger takes every width other
// than 1 and 2 as 4, and ReadInteger shifts a 64-bit one by the field's bits.
const Primitive kPrimitives[] = {
    {"bool", 1, PrimitiveKind::kBool},          {"char", 1, PrimitiveKind::kSigned},
    {"SInt8", 1, PrimitiveKind::kSigned},       {"UInt8", 1, PrimitiveKind::kUnsigned},
    {"SInt16", 2, PrimitiveKind::kSigned},      {"UInt16", 2, PrimitiveKind::kUnsigned},
    {"SInt32", 4, PrimitiveKind::kSigned},      {"int", 4, PrimitiveKind::kSigned},
    {"UInt32", 4, PrimitiveKind::kUnsigned},    {"unsigned int", 4, PrimitiveKind::kUnsigned},
    {"float", 4, PrimitiveKind::kFloat},        {"double", 8, PrimitiveKind::kDouble},
};

// Null means an opaque leaf, not an error; both callers handle it by the node's byteCount.
const Primitive* FindPrimitive(const std::string& typeName)
{
    for (const Primitive& primitive : kPrimitives)
    {
        if (typeName == primitive.typeName)
            return &primitive;
    }
    return nullptr;
}

// A string field: one array of single bytes.
bool IsStringNode(const TypeTree& node)
{
    return node.typeName == "string" && node.children.size() == 1 && node.children.front().isArray &&
           node.children.front().children.size() >= 2;
}

// The node must have at least two children, the count and the element; callers check this first.
const TypeTree& ArrayElement(const TypeTree& node)
{
    return *std::next(node.children.begin());
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Reads one object from borrowed bytes, which have to outlive the decoder. The position moves
// forward only and stays within the size; the first failure sets the error and ends the whole
// walk.
class StoredValueDecoder
{
public:
    StoredValueDecoder(const std::uint8_t* bytes, std::int64_t size, bool bigEndian, std::int64_t basePosition)
        : m_Bytes(bytes), m_Size(size), m_BigEndian(bigEndian), m_Base(basePosition),
          m_ZeroWidthBudget(BlockCacheCursor::kMaxZeroSizeElements)
    {
    }

    bool Decode(const TypeTree& node, Json& out)
    {
        // Arrays are tested before leaves and parents because they store a count in front, which
        // their children alone do not show.
        if (node.isArray)
        {
            if (!DecodeArray(node, out))
                return false;
        }
        else if (IsStringNode(node))
        {
            if (!DecodeString(node, out))
                return false;
        }
        else if (node.children.empty())
        {
            if (!DecodeLeaf(node, out))
                return false;
        }
        else
        {
            // A parent stores nothing of its own: its bytes are those of its children in tree
            // order, and the ordered JSON keeps that order.
            out = Json::object();
            for (const TypeTree& child : node.children)
            {
                Json value;
                if (!Decode(child, value))
                    return false;
                // The key is made valid UTF-8 because the JSON library refuses to print other
                // strings.
                out[BytesToValidUtf8(child.m_Name)] = std::move(value);
            }
        }
        // Alignment comes after the node's whole content, whichever branch has read it.
        return AlignAfter(node);
    }

    const std::string& Error() const { return m_Error; }

private:
    bool Fail(const TypeTree& node, const char* why)
    {
        m_Error = std::string(why) + " at field \"" + node.m_Name + "\" (" + node.typeName + ")";
        return false;
    }

    // Hands out a pointer into the object's bytes and moves past them; nothing is copied. Reads of
    // the decoder go through here, so this is its one bounds check for data.
    bool Take(const TypeTree& node, std::int64_t size, const std::uint8_t*& at)
    {
        // Comparing with what is left, instead of adding the size to the position, cannot
        // overflow.
        if (size < 0 || size > m_Size - m_Position)
            return Fail(node, "the walk passes the end of the object");
        at = m_Bytes + m_Position;
        m_Position += size;
        return true;
    }

    bool AlignAfter(const TypeTree& node)
    {
        if ((node.fieldFlags & kAlignBytesFieldFlag) == 0)
            return true;
        // Padding is counted from the start of the file, not of the object. With base 10 and
        // position 3 the file position 13 rounds up to 16, so the new position is 6; rounding 3 by
        // itself would give 4.
        const std::int64_t inFile = m_Base + m_Position;
        const std::int64_t aligned = (inFile + 3) & ~static_cast<std::int64_t>(3);
        // Padding that would lie past the object is an error here, not cut short.
        if (aligned - m_Base > m_Size)
            return Fail(node, "the alignment passes the end of the object");
        m_Position = aligned - m_Base;
        return true;
    }

    template <class T>
    bool ReadNumber(const TypeTree& node, T& value)
    {
        const std::uint8_t* at = nullptr;
        if (!Take(node, sizeof(T), at))
            return false;
        // The bytes may lie at any address, so they are copied into the value instead of being
        // read through a cast pointer.
        std::memcpy(&value, at, sizeof(T));
        if (m_BigEndian)
            SwapEndianBytes(value);
        return true;
    }

    bool ReadCount(const TypeTree& node, std::int32_t& count)
    {
        if (!ReadNumber(node, count))
            return false;
        // Callers turn the count into unsigned sizes, where a negative one would become huge.
        if (count < 0)
            return Fail(node, "a negative element count");
        return true;
    }

    // Reads the count, then either raw bytes as one hex string or the elements one by one through
    // Decode, which also skips the padding each element asks for.
    bool DecodeArray(const TypeTree& node, Json& out)
    {
        if (node.children.size() < 2)
            return Fail(node, "an array without its element");
        std::int32_t count;
        if (!ReadCount(node.children.front(), count))
            return false;
        const TypeTree& element = ArrayElement(node);
        if (node.typeName == "TypelessData")
        {
            // Take checks the count against the remaining bytes before the string reserves twice
            // that much.
            const std::uint8_t* at = nullptr;
            if (!Take(node, count, at))
                return false;
            std::string hex;
            hex.reserve(static_cast<std::size_t>(count) * 2);
            for (std::int32_t i = 0; i < count; ++i)
            {
                // The high half comes first: 0x2F gives "2" and then "f". EncodeArray reads the
                // pairs in the same order.
                hex.push_back(kHexDigits[at[i] >> 4]);
                hex.push_back(kHexDigits[at[i] & 15]);
            }
            out = std::move(hex);
            return true;
        }
        // Counts are checked against what is left before anything is decoded; elements
        // without bytes draw on the engine readers' budget for one object.
        const std::int64_t minimum = MinimumStoredByteCount(element);
        // Dividing avoids the overflow that count times minimum could bring. With 100 bytes left
        // and at least 8 for each element, 12 can fit and a count of 13 is refused.
        if (minimum > 0 && static_cast<std::int64_t>(count) > (m_Size - m_Position) / minimum)
            return Fail(node, "the walk passes the end of the object");
        // Elements that may take no bytes are not limited by the object's size, so a small object
        // could ask for billions of them. The budget is shared by all arrays of the object, nested
        // ones included.
        if (minimum <= 0)
        {
            if (count > m_ZeroWidthBudget)
                return Fail(node, "too many elements without bytes");
            m_ZeroWidthBudget -= count;
        }
        out = Json::array();
        for (std::int32_t i = 0; i < count; ++i)
        {
            Json value;
            if (!Decode(element, value))
                return false;
            out.push_back(std::move(value));
        }
        return true;
    }

    bool DecodeString(const TypeTree& node, Json& out)
    {
        const TypeTree& array = node.children.front();
        std::int32_t count;
        // IsStringNode has made sure that the array has its count node and its element.
        if (!ReadCount(array.children.front(), count))
            return false;
        const std::uint8_t* at = nullptr;
        if (!Take(array, count, at))
            return false;
        // The stored count is in bytes; the text can come out longer when invalid bytes are
        // replaced.
        out = BytesToValidUtf8(std::string(reinterpret_cast<const char*>(at), static_cast<std::size_t>(count)));
        // Only the array's own padding is skipped here; Decode then handles that of the string
        // node around it.
        return AlignAfter(array);
    }

    bool DecodeLeaf(const TypeTree& node, Json& out)
    {
        const Primitive* primitive = FindPrimitive(node.typeName);
        if (primitive == nullptr)
        {
            // An opaque leaf can be passed over only when its size is known. Its bytes do not
            // reach the JSON.
            if (node.byteCount < 0)
                return Fail(node, "a leaf of unknown size");
            const std::uint8_t* at = nullptr;
            if (!Take(node, node.byteCount, at))
                return false;
            out = Json::object();
            return true;
        }
        switch (primitive->kind)
        {
        case PrimitiveKind::kBool:
        {
            std::uint8_t byte;
            if (!ReadNumber(node, byte))
                return false;
            // Any byte but zero is true, so a stored 2 comes out as true and would be encoded
            // again as 1.
            out = byte != 0;
            return true;
        }
        case PrimitiveKind::kSigned:
            return DecodeInteger<std::int8_t, std::int16_t, std::int32_t>(node, primitive->width, out);
        case PrimitiveKind::kUnsigned:
            return DecodeInteger<std::uint8_t, std::uint16_t, std::uint32_t>(node, primitive->width, out);
        case PrimitiveKind::kFloat:
        {
            float value;
            if (!ReadNumber(node, value))
                return false;
            // Goes through FloatToJson because JSON has no numbers for NaN and the infinities, and
            // because a plain widening would print needless digits.
            out = FloatToJson(value);
            return true;
        }
        case PrimitiveKind::kDouble:
        {
            double value;
            if (!ReadNumber(node, value))
                return false;
            out = DoubleToJson(value);
            return true;
        }
        }
        return false;
    }

    // Picks the type by width; the caller's choice of types decides whether the top bit is a sign.
    // The byte 0xFF becomes -1 as SInt8 and 255 as UInt8.
    template <class T8, class T16, class T32>
    bool DecodeInteger(const TypeTree& node, int width, Json& out)
    {
        if (width == 1)
            return DecodeNumber<T8>(node, out);
        if (width == 2)
            return DecodeNumber<T16>(node, out);
        return DecodeNumber<T32>(node, out);
    }

    template <class T>
    bool DecodeNumber(const TypeTree& node, Json& out)
    {
        T value;
        if (!ReadNumber(node, value))
            return false;
        // Values here have at most 32 bits, so the signed 64-bit number holds each exactly, with
        // 4294967295 staying positive.
        out = static_cast<std::int64_t>(value);
        return true;
    }

    const std::uint8_t* m_Bytes;
    std::int64_t m_Size;
    // States the order of the stored numbers; ReadNumber swaps only when it is set.
    bool m_BigEndian;
    // Where the object begins in its file; used for alignment alone.
    std::int64_t m_Base;
    std::int64_t m_Position = 0;
    std::int64_t m_ZeroWidthBudget;
    std::string m_Error;
};

// Takes capitals too, though the decoder writes small letters; -1 marks any other character.
int HexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// Appends the bytes of a JSON value to a buffer it does not own. The path of the current field is
// kept beside the walk, so that an error can say where in the JSON it arose.
class StoredValueEncoder
{
public:
    explicit StoredValueEncoder(Bytes& out) : m_Out(out) {}

    bool Encode(const TypeTree& node, const Json& value)
    {
        bool encoded;
        if (node.isArray)
            encoded = EncodeArray(node, value);
        else if (IsStringNode(node))
            encoded = EncodeString(node, value);
        else if (node.children.empty())
            encoded = EncodeLeaf(node, value);
        else
        {
            // The type is tested before members are looked up, so a list or a number in place of
            // an object gets a message with its path.
            if (!value.is_object())
                return Fail(node, "an object is expected");
            // A member the class does not serialize would be dropped without a word.
            for (auto member = value.begin(); member != value.end(); ++member)
            {
                // Unknown members are looked for before missing ones, so a misspelled name is
                // reported as itself and not as a missing value for the right field.
                const bool known = std::any_of(node.children.begin(), node.children.end(),
                                               [&](const TypeTree& child) { return child.m_Name == member.key(); });
                if (!known)
                {
                    m_Error = "no field \"" + PathTo(member.key()) + "\"";
                    return false;
                }
            }
            encoded = true;
            // Bytes follow the tree's order; the order of the members in the JSON does not matter.
            for (const TypeTree& child : node.children)
            {
                auto found = value.find(child.m_Name);
                // Nothing is filled in by default: each child of the tree must have a member, even
                // when its value is zero.
                if (found == value.end())
                {
                    m_Error = "no value is given for field \"" + PathTo(child.m_Name) + "\" (" + child.typeName + ")";
                    return false;
                }
                // The step is on the path only while the child is encoded. An error text is
                // already built by then, so removing the step after a failure loses nothing.
                m_Path.push_back(child.m_Name);
                const bool childEncoded = Encode(child, *found);
                m_Path.pop_back();
                if (!childEncoded)
                    return false;
            }
        }
        // Padding counts from the start of the buffer: 5 bytes grow to 8, with zeros.
        if (encoded && (node.fieldFlags & kAlignBytesFieldFlag))
            m_Out.resize((m_Out.size() + 3) & ~std::size_t(3), 0);
        return encoded;
    }

    const std::string& Error() const { return m_Error; }

private:
    // The field's path from the object ("m_Component.Array[2].first"), with `last` after it.
    std::string PathTo(const std::string& last = std::string()) const
    {
        std::string path;
        // An index step begins with a bracket and joins without a dot, which gives "Array[2]" and
        // not "Array.[2]".
        for (const std::string& name : m_Path)
            path += (path.empty() || name.front() == '[' ? "" : ".") + name;
        if (!last.empty())
            path += (path.empty() ? "" : ".") + last;
        return path;
    }

    bool Fail(const TypeTree& node, const char* why)
    {
        // The path is empty only at the root, which is then named by its own node.
        const std::string path = m_Path.empty() ? node.m_Name : PathTo();
        m_Error = std::string(why) + " for field \"" + path + "\" (" + node.typeName + ")";
        return false;
    }

    // Writes the value in native byte order, and exactly as many bytes as its type has, so callers
    // cast to the stored type first.
    template <class T>
    void Append(T value)
    {
        const std::size_t at = m_Out.size();
        m_Out.resize(at + sizeof(T));
        std::memcpy(m_Out.data() + at, &value, sizeof(T));
    }

    bool EncodeArray(const TypeTree& node, const Json& value)
    {
        if (node.children.size() < 2)
            return Fail(node, "an array without its element");
        if (node.typeName == "TypelessData")
        {
            // The type test has to come first, as get_ref throws for a value that is not a string.
            // An odd length would leave half a byte.
            if (!value.is_string() || value.get_ref<const std::string&>().size() % 2 != 0)
                return Fail(node, "a hex string is expected");
            const std::string& hex = value.get_ref<const std::string&>();
            // The count is in bytes, two digits each, and stands before them.
            Append(static_cast<std::int32_t>(hex.size() / 2));
            for (std::size_t i = 0; i < hex.size(); i += 2)
            {
                const int high = HexValue(hex[i]);
                const int low = HexValue(hex[i + 1]);
                if (high < 0 || low < 0)
                    return Fail(node, "a hex string is expected");
                // "2f" gives 2 * 16 + 15 = 47, the byte that the decoder prints as "2f".
                m_Out.push_back(static_cast<std::uint8_t>(high * 16 + low));
            }
            return true;
        }
        if (!value.is_array())
            return Fail(node, "a list is expected");
        // The count is taken from the list itself, so an empty list is stored as a bare zero
        // count.
        Append(static_cast<std::int32_t>(value.size()));
        const TypeTree& element = ArrayElement(node);
        std::size_t index = 0;
        for (const Json& item : value)
        {
            // Elements appear on the error path by their index from zero, as in "[2]".
            std::string step = std::to_string(index++);
            step.insert(step.begin(), '[');
            step.push_back(']');
            m_Path.push_back(std::move(step));
            const bool encoded = Encode(element, item);
            m_Path.pop_back();
            if (!encoded)
                return false;
        }
        return true;
    }

    bool EncodeString(const TypeTree& node, const Json& value)
    {
        if (!value.is_string())
            return Fail(node, "a string is expected");
        const std::string& text = value.get_ref<const std::string&>();
        // The size is in bytes of UTF-8, not characters: a two-byte letter counts as 2.
        Append(static_cast<std::int32_t>(text.size()));
        m_Out.insert(m_Out.end(), text.begin(), text.end());
        // This is the array's padding; Encode adds that of the string node afterwards, which
        // changes nothing if the buffer is already aligned.
        if (node.children.front().fieldFlags & kAlignBytesFieldFlag)
            m_Out.resize((m_Out.size() + 3) & ~std::size_t(3), 0);
        return true;
    }

    bool ReadFloating(const TypeTree& node, const Json& value, double& out)
    {
        // Whole numbers are accepted as well, so 1 will do for a float field.
        if (value.is_number())
        {
            out = value.get<double>();
            return true;
        }
        if (value.is_string())
        {
            const std::string& text = value.get_ref<const std::string&>();
            // These are the three strings that FloatToJson and DoubleToJson write; the spelling
            // has to match exactly.
            if (text == "NaN")
                out = std::nan("");
            else if (text == "Infinity")
                out = INFINITY;
            else if (text == "-Infinity")
                out = -INFINITY;
            else
                return Fail(node, "a number is expected");
            return true;
        }
        return Fail(node, "a number is expected");
    }

    // An integer whose bits fit the field's width (as a signed or an unsigned number: a
    // mask may be given either way); a boolean field takes false, true, 0 or 1.
    bool ReadInteger(const TypeTree& node, const Primitive& primitive, const Json& value, std::int64_t& out)
    {
        // Booleans are accepted for every integer field, not just for bool, and count as 1 or 0.
        if (value.is_boolean())
        {
            out = value.get<bool>() ? 1 : 0;
            return true;
        }
        // A number written with a fraction, such as 1.0, is a floating number to the JSON library
        // and is refused.
        if (!value.is_number_integer())
            return Fail(node, "an integer is expected");
        const int bits = 8 * primitive.width;
        // The JSON parser keeps numbers without a minus sign as unsigned, so they are held to the
        // field's full bit range. One byte takes up to 255 even for SInt8, where 255 is stored as
        // 0xFF and decodes as -1.
        if (value.is_number_unsigned())
        {
            const std::uint64_t number = value.get<std::uint64_t>();
            if (primitive.kind == PrimitiveKind::kBool ? number > 1 : number > (std::uint64_t(1) << bits) - 1)
                return Fail(node, "the number does not fit");
            out = static_cast<std::int64_t>(number);
            return true;
        }
        // Negative numbers from parsed text come here. For two bytes the lowest one accepted is
        // -32768, also for an unsigned field; a bool takes none.
        out = value.get<std::int64_t>();
        if (primitive.kind == PrimitiveKind::kBool ? (out < 0 || out > 1) : out < -(std::int64_t(1) << (bits - 1)))
            return Fail(node, "the number does not fit");
        return true;
    }

    bool EncodeLeaf(const TypeTree& node, const Json& value)
    {
        const Primitive* primitive = FindPrimitive(node.typeName);
        if (primitive == nullptr)
        {
            if (node.byteCount < 0)
                return Fail(node, "a leaf of unknown size");
            // Zeros hold the place of an opaque leaf so that later fields keep their offsets; the
            // JSON value given for it is not looked at.
            m_Out.resize(m_Out.size() + static_cast<std::size_t>(node.byteCount), 0);
            return true;
        }
        if (primitive->kind == PrimitiveKind::kFloat || primitive->kind == PrimitiveKind::kDouble)
        {
            double number = 0;
            if (!ReadFloating(node, value, number))
                return false;
            if (primitive->kind == PrimitiveKind::kFloat)
            {
                // A finite number past the float range would be stored as an infinity.
                if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max())
                    return Fail(node, "the number does not fit");
                // NaN and the infinities reach this point as well, since the range test above
                // applies to finite numbers only.
                Append(static_cast<float>(number));
            }
            else
                Append(number);
            return true;
        }
        // Two's complement makes one loop serve signed and unsigned fields: -2 in a two-byte field
        // is stored as FE FF.
        std::int64_t number = 0;
        if (!ReadInteger(node, *primitive, value, number))
            return false;
        // Stored little-endian, so the low bytes are the value at any width.
        for (int i = 0; i < primitive->width; ++i)
            m_Out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(number) >> (8 * i)));
        return true;
    }

    Bytes& m_Out;
    std::vector<std::string> m_Path;
    std::string m_Error;
};
} // namespace

bool DecodeStoredValues(const TypeTree& tree, const std::uint8_t* bytes, std::int64_t size, bool bigEndian,
                        std::int64_t basePosition, nlohmann::ordered_json& values, std::string& error)
{
    // A new decoder for each call starts the position and the budget for elements without bytes
    // afresh, so the limits hold per object.
    StoredValueDecoder decoder(bytes, size, bigEndian, basePosition);
    if (!decoder.Decode(tree, values))
    {
        error = decoder.Error();
        return false;
    }
    return true;
}

bool EncodeStoredValues(const TypeTree& tree, const nlohmann::ordered_json& values, Bytes& native, std::string& error)
{
    // The buffer has to start empty because padding is counted from its beginning. After a failure
    // it holds the part encoded so far.
    native.clear();
    StoredValueEncoder encoder(native);
    if (!encoder.Encode(tree, values))
    {
        error = encoder.Error();
        return false;
    }
    return true;
}

// Returns a string for NaN and the infinities and otherwise a double that prints briefly and still
// narrows to the same float.
nlohmann::ordered_json FloatToJson(float value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Nine significant digits bring every float back; the double nearest to them prints
    // in at most as many.
    char text[32];
    // 0.1f is really 0.10000000149...; the text "0.100000001" is read back as the double nearest
    // to it, so the JSON shows those nine digits and not the longer tail.
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return std::strtod(text, nullptr);
}

nlohmann::ordered_json DoubleToJson(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // A finite double is passed on unchanged, as the JSON library already prints it so that it
    // reads back the same.
    return value;
}

// Keeps valid characters byte for byte and puts the replacement character in place of the rest, so
// valid text comes back unchanged.
std::string BytesToValidUtf8(const std::string& bytes)
{
    // The replacement character U+FFFD takes three bytes in UTF-8, so the result can outgrow the
    // space reserved for it; the string then grows by itself.
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size();)
    {
        char32_t codePoint;
        bool valid;
        const std::size_t length = DecodeUtf8Character(bytes, index, codePoint, valid);
        if (valid)
            out.append(bytes, index, length);
        else
        {
            // One replacement is written for each invalid byte: a bad stretch of 2 bytes becomes 2
            // characters, or 6 bytes.
            for (std::size_t i = 0; i < length; ++i)
                out.append(kReplacement);
        }
        // Both cases move on by the length the decoder reported, so the next character is looked
        // for right behind this one.
        index += length;
    }
    return out;
}
