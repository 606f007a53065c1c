#pragma once
// The stored form of a packed bit vector in each of its three layouts, as lines of a
// serialized-form table (Tests/TestSupport/SerializedFormTable.h) at the given indent.

#include <string>

enum class PackedBitVectorLayout
{
    kInteger,
    kFloat,
    kQuaternion,
};

// Its byte list aligns its array; the trailing alignment marks the last field, which the
// quaternion layout, having no bit size, leaves on the byte list itself.
inline std::string PackedBitVectorForm(const std::string& indent, const char* name, PackedBitVectorLayout layout)
{
    std::string text = indent + "PackedBitVector " + name + "\n" + indent + "  UInt32 m_NumItems\n";
    if (layout == PackedBitVectorLayout::kFloat)
        text += indent + "  float m_Range\n" + indent + "  float m_Start\n";
    text += indent + "  vector m_Data" + (layout == PackedBitVectorLayout::kQuaternion ? " align\n" : "\n");
    text += indent + "    Array Array align\n" + indent + "      SInt32 size\n" + indent + "      UInt8 data\n";
    if (layout != PackedBitVectorLayout::kQuaternion)
        text += indent + "  UInt8 m_BitSize align\n";
    return text;
}
