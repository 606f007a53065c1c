/*
 * Re-encodes an object's native bytes for another file layout by walking its type tree and the
 * bytes in step. The converter keeps one read position in the native data and appends to the
 * output, reversing numbers and writing or leaving out padding as the layout asks. Counts and the
 * mesh index width are taken from the native bytes during the walk, so the fields have to be
 * visited in stored order. A failing step records its reason and ends the walk, and the entry
 * point also refuses data that the tree leaves unread.
 */
#include "Tools/DataWriter/StoredByteLayout.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
class StoredByteConverter
{
public:
    StoredByteConverter(const Bytes& native, const StoredByteLayout& layout, Bytes& out)
        : m_Native(native), m_Layout(layout), m_Out(out)
    {
    }

    // Converts one node with its subtree and leaves the read position behind it, past its padding.
    // Special layouts are tested first, because their nodes also look like ordinary parents.
    bool Convert(const TypeTree& node)
    {
        if (IsMeshIndexBuffer(node))
            return ConvertMeshIndexBuffer(node);
        // The four bytes are copied as a whole without visiting the child, which would be reversed
        // as a number.
        if (node.typeName == "ColorRGBA" && node.children.size() == 1 && node.children.front().m_Name == "rgba")
        {
            if (!Copy(4, false))
                return false;
        }
        else if (node.isArray)
        {
            if (node.children.size() < 2)
                return Fail("an array node without its element");
            // The count is read in native order before Copy writes it, possibly reversed, to the
            // output.
            std::int32_t count;
            if (!PeekCount(count) || !Copy(4, true))
                return false;
            // The first child of an array node describes the count, the second its element.
            const TypeTree& element = *std::next(node.children.begin());
            // The short way needs elements of fixed size without padding between them; others go
            // through Convert one by one.
            if (element.children.empty() && element.byteCount >= 0 && (element.fieldFlags & kAlignBytesFieldFlag) == 0)
            {
                // Runs of single bytes, or of anything in native order, go in one piece.
                if (!m_Layout.bigEndian || element.byteCount <= 1)
                {
                    if (!CopyRun(static_cast<std::size_t>(count) * static_cast<std::size_t>(element.byteCount)))
                        return false;
                }
                else
                {
                    for (std::int32_t i = 0; i < count; ++i)
                    {
                        if (!Copy(element.byteCount, true))
                            return false;
                    }
                }
            }
            else
            {
                for (std::int32_t i = 0; i < count; ++i)
                {
                    if (!Convert(element))
                        return false;
                }
            }
        }
        else if (node.children.empty())
        {
            if (node.byteCount < 0)
                return Fail("a leaf of unknown size: " + node.m_Name);
            // The flag is looked at without moving on, as Copy below still has to store it. It
            // sets the index width for index buffers that come later in the walk.
            if (node.m_Name == "m_Use16BitIndices" && node.byteCount == 4 && m_Native.size() - m_Position >= 4)
            {
                std::int32_t use16;
                std::memcpy(&use16, m_Native.data() + m_Position, 4);
                m_MeshIndexSize = use16 != 0 ? 2 : 4;
            }
            if (!Copy(node.byteCount, true))
                return false;
        }
        else
        {
            for (const TypeTree& child : node.children)
            {
                if (!Convert(child))
                    return false;
            }
        }
        // Padding follows the whole node, so a parent aligns only after its last child.
        if (node.fieldFlags & kAlignBytesFieldFlag)
            Align();
        return true;
    }

    std::size_t NativePosition() const { return m_Position; }
    const std::string& Error() const { return m_Error; }

private:
    // A mesh stores its indices as a byte array in the tree, but the bytes are 2- or 4-byte
    // numbers (as the mesh's m_Use16BitIndices, stored before them, says) in the file's
    // byte order.
    static bool IsMeshIndexBuffer(const TypeTree& node)
    {
        return node.m_Name == "m_IndexBuffer" && node.typeName == "vector" && node.children.size() == 1 &&
               node.children.front().isArray;
    }

    bool ConvertMeshIndexBuffer(const TypeTree& node)
    {
        const TypeTree& array = node.children.front();
        std::int32_t count;
        if (!PeekCount(count) || !Copy(4, true))
            return false;
        const std::size_t at = m_Out.size();
        // The count is in bytes, not indices, so the run is copied unchanged first and reversed in
        // place afterwards.
        if (!CopyRun(static_cast<std::size_t>(count)))
            return false;
        if (m_Layout.bigEndian)
        {
            // With 2-byte indices, 01 00 02 00 becomes 00 01 00 02. Bytes at the end that do not
            // fill an index keep their order.
            for (std::size_t i = at; i + m_MeshIndexSize <= m_Out.size(); i += m_MeshIndexSize)
                std::reverse(m_Out.begin() + static_cast<std::ptrdiff_t>(i),
                             m_Out.begin() + static_cast<std::ptrdiff_t>(i + m_MeshIndexSize));
        }
        // The array and the field around it can each ask for alignment; the second call changes
        // nothing when the first has already aligned.
        if (array.fieldFlags & kAlignBytesFieldFlag)
            Align();
        if (node.fieldFlags & kAlignBytesFieldFlag)
            Align();
        return true;
    }

    bool Fail(const std::string& why)
    {
        m_Error = why;
        return false;
    }

    bool PeekCount(std::int32_t& count)
    {
        // The position never passes the size, so this subtraction cannot wrap.
        if (m_Native.size() - m_Position < 4)
            return Fail("the data is shorter than its tree");
        std::memcpy(&count, m_Native.data() + m_Position, 4);
        if (count < 0)
            return Fail("a negative element count");
        return true;
    }

    bool CopyRun(std::size_t bytes)
    {
        if (m_Native.size() - m_Position < bytes)
            return Fail("the data is shorter than its tree");
        const auto from = m_Native.begin() + static_cast<std::ptrdiff_t>(m_Position);
        m_Out.insert(m_Out.end(), from, from + static_cast<std::ptrdiff_t>(bytes));
        m_Position += bytes;
        return true;
    }

    // Copies a value of `size` bytes, reversed for big-endian files when it is a number.
    bool Copy(std::int32_t size, bool isNumber)
    {
        const std::size_t bytes = static_cast<std::size_t>(size);
        if (m_Native.size() - m_Position < bytes)
            return Fail("the data is shorter than its tree");
        const auto from = m_Native.begin() + static_cast<std::ptrdiff_t>(m_Position);
        const std::size_t at = m_Out.size();
        m_Out.insert(m_Out.end(), from, from + static_cast<std::ptrdiff_t>(bytes));
        // The value 1 in four bytes goes from 01 00 00 00 to 00 00 00 01; single bytes need no
        // turning.
        if (m_Layout.bigEndian && isNumber && bytes > 1)
            std::reverse(m_Out.begin() + static_cast<std::ptrdiff_t>(at), m_Out.end());
        m_Position += bytes;
        return true;
    }

    void Align()
    {
        // Native padding is skipped even when the output drops it: position 5 moves to 8. The
        // limit allows data that ends without its last padding.
        m_Position = std::min(m_Native.size(), (m_Position + 3) & ~std::size_t(3));
        // Output padding counts from the start of the object's own bytes and is filled with zeros.
        if (!m_Layout.dropPadding)
            m_Out.resize((m_Out.size() + 3) & ~std::size_t(3), 0);
    }

    const Bytes& m_Native;
    const StoredByteLayout& m_Layout;
    Bytes& m_Out;
    std::size_t m_Position = 0;
    // Two bytes hold until an m_Use16BitIndices field has been met.
    std::size_t m_MeshIndexSize = 2;
    std::string m_Error;
};
} // namespace

bool ConvertStoredBytes(const TypeTree& tree, const Bytes& native, const StoredByteLayout& layout, Bytes& stored,
                        std::string& error)
{
    stored.clear();
    stored.reserve(native.size());
    StoredByteConverter converter(native, layout, stored);
    if (!converter.Convert(tree))
    {
        error = converter.Error();
        return false;
    }
    // Leftover bytes mean that tree and data do not belong together, even though every read
    // succeeded.
    if (converter.NativePosition() != native.size())
    {
        error = "the tree does not describe all of the data";
        return false;
    }
    return true;
}

bool SwapStoredByteOrder(const TypeTree& tree, const Bytes& native, Bytes& swapped, std::string& error)
{
    // Padding stays in this layout, so fields keep the offsets they have in the native data.
    StoredByteLayout layout;
    layout.bigEndian = true;
    return ConvertStoredBytes(tree, native, layout, swapped, error);
}
