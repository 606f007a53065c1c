// Reads arbitrary metadata bytes as a stored type tree, in every node format and both
// byte orders, and checks what must hold for any tree that reads.
// Input: one byte choosing the file version (2 to 6, low bits) and the byte order (top
// bit), then the stored bytes.
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Depth and width of a tree that read: within the stored limits.
void CheckShape(const TypeTree& node, int depth)
{
    FUZZ_CHECK(depth <= kMaxStoredTypeTreeDepth);
    FUZZ_CHECK(node.children.size() <= kMaxStoredTypeTreeChildren);
    for (const TypeTree& child : node.children)
    {
        FUZZ_CHECK(child.parent == &node);
        CheckShape(child, depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int version = 2 + (data[0] & 0x7F) % 5;
    const bool swapped = (data[0] & 0x80) != 0;
    // An exact-size copy, so that any read past the end meets the address sanitizer.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const std::uint8_t* begin = bytes.data();
    const std::uint8_t* end = begin + bytes.size();
    const std::uint8_t* cursor = begin;

    TypeTree tree;
    const bool read = TypeTree::Read(tree, cursor, end, version, swapped);
    FUZZ_CHECK(cursor >= begin && cursor <= end);
    if (!read)
        return 0;

    CheckShape(tree, 1);
    const TypeTree copy = tree;
    FUZZ_CHECK(TypeTreesMatch(tree, copy));
    FUZZ_CHECK(MinimumStoredByteCount(tree) == MinimumStoredByteCount(copy));
    if (!tree.children.empty())
    {
        const TypeTree& first = tree.children.front();
        if (!first.m_Name.empty() && first.m_Name.find('.') == std::string::npos)
            FUZZ_CHECK(FindTypeTreeNode(tree, first.m_Name.c_str()) == &first);
    }

    // The shared depth counter is back where it was: a second read of the same bytes
    // gives the same tree.
    TypeTree again;
    cursor = begin;
    FUZZ_CHECK(TypeTree::Read(again, cursor, end, version, swapped));
    FUZZ_CHECK(TypeTreesMatch(tree, again));
    return 0;
}
