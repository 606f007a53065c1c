/*
 * Keeps vertex buffers, index buffers, vertex declarations and surfaces in system memory behind
 * the Direct3D 9 interfaces and holds callers to the lock rules. A lock counts the call with the
 * device's recorder, checks arguments and state, and reports broken rules there; after it
 * succeeds, the object must be unlocked before it can be locked again. Objects that the caller
 * owns announce themselves to the device when created and again just before Release deletes them,
 * with the same pool both times. The pixel helpers convert between A8R8G8B8 and the surface's
 * format, and ReferenceSurfaceOf exposes the same memory for drawing.
 */
#include "PlatformDependent/Win/d3d9/StandInResources.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceVertexFetch.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInTextures.h"

#include <algorithm>
#include <cstring>

namespace
{
// Fresh memory is filled with this byte so that a reader of memory nobody wrote sees
// garbage instead of zeros that may pass for data.
constexpr std::uint8_t kFreshMemoryByte = 0xCD;
} // namespace

StandInBufferStorage::StandInBufferStorage(StandInDevice& device, UINT length, DWORD usage, D3DPOOL pool)
    : m_Device(device), m_Memory(new std::uint8_t[length]), m_Length(length), m_Usage(usage), m_Pool(pool)
{
    std::memset(m_Memory.get(), kFreshMemoryByte, length);
}

// The call is counted before any check, so refused locks count too. Once outData is known to be
// valid it is set to null, and every later refusal leaves it that way. Nothing in the buffer
// changes until all checks have passed.
HRESULT StandInBufferStorage::Lock(const char* method, UINT offset, UINT size, void** outData, DWORD flags)
{
    StandInRecorder& recorder = m_Device.GetRecorder();
    recorder.CountCall(method);
    if (outData == nullptr)
    {
        recorder.ValidationError("%s without an output pointer", method);
        return D3DERR_INVALIDCALL;
    }
    *outData = nullptr;
    if (m_Locked)
    {
        recorder.ValidationError("%s of a buffer that is locked already", method);
        return D3DERR_INVALIDCALL;
    }
    // Both flags promise something about data the GPU may still be using, which Direct3D 9 allows
    // for dynamic buffers only.
    if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) != 0 && (m_Usage & D3DUSAGE_DYNAMIC) == 0)
    {
        recorder.ValidationError("%s with DISCARD or NOOVERWRITE on a buffer without D3DUSAGE_DYNAMIC", method);
        return D3DERR_INVALIDCALL;
    }
    if ((flags & D3DLOCK_DISCARD) != 0 && (flags & D3DLOCK_NOOVERWRITE) != 0)
    {
        recorder.ValidationError("%s with both DISCARD and NOOVERWRITE", method);
        return D3DERR_INVALIDCALL;
    }
    // The sum is formed in 64 bits because it could wrap in 32: offset 0xFFFFFFF0 with size 0x20
    // would come out as 0x10 and pass. A size of 0 is accepted for offsets up to and including the
    // length.
    if (static_cast<std::uint64_t>(offset) + size > m_Length || (size == 0 && offset > m_Length))
    {
        recorder.ValidationError("%s of bytes %u to %u outside a buffer of %u bytes", method, offset, offset + size,
                                 m_Length);
        return D3DERR_INVALIDCALL;
    }
    // Asked only once the request itself is valid, and before the discard, so a lock failed here
    // leaves the old contents and the lock state untouched.
    if (recorder.TakeLockFailure())
        return D3DERR_INVALIDCALL;
    // A pointer taken from GetData before a discard lock must not be used after it, because the
    // storage is now another block. The whole block is refilled, even if the lock covers just a
    // part of it.
    if ((flags & D3DLOCK_DISCARD) != 0)
    {
        // What the GPU may still read stays with it; the writer gets new memory.
        m_Memory.reset(new std::uint8_t[m_Length]);
        std::memset(m_Memory.get(), kFreshMemoryByte, m_Length);
        ++m_Discards;
    }
    m_Locked = true;
    *outData = m_Memory.get() + offset;
    return D3D_OK;
}

// There is no nesting: one flag records the lock, so one successful Lock pairs with one Unlock.
HRESULT StandInBufferStorage::Unlock(const char* method)
{
    StandInRecorder& recorder = m_Device.GetRecorder();
    recorder.CountCall(method);
    if (!m_Locked)
    {
        recorder.ValidationError("%s of a buffer that is not locked", method);
        return D3DERR_INVALIDCALL;
    }
    m_Locked = false;
    return D3D_OK;
}

// The device is told last, when the storage base already holds its memory. The two names are kept
// as pointers and must outlive the buffer; the derived classes pass string literals.
template <class Interface>
StandInBuffer<Interface>::StandInBuffer(StandInDevice& device, UINT length, DWORD usage, D3DPOOL pool,
                                        const char* lockName, const char* unlockName)
    : StandInBufferStorage(device, length, usage, pool), m_LockName(lockName), m_UnlockName(unlockName)
{
    device.ObjectCreated(pool);
}

// The device hears of the end while the object is still whole, since it receives the pointer and
// the pool. Nothing may touch a member after the delete. The destructor is protected, so this is
// the way a buffer ends.
template <class Interface>
UINT StandInBuffer<Interface>::Release()
{
    if (--m_RefCount != 0)
        return m_RefCount;
    m_Device.ObjectDestroyed(this, GetPool());
    delete this;
    return 0;
}

// The caller receives a device reference of its own and has to release it.
template <class Interface>
HRESULT StandInBuffer<Interface>::GetDevice(IDirect3DDevice9** outDevice)
{
    m_Device.AddRef();
    *outDevice = &m_Device;
    return D3D_OK;
}

// The member templates are defined in this source file, so other translation units can link only
// against the kinds instantiated here. A further buffer interface needs its own line.
template class StandInBuffer<IDirect3DVertexBuffer9>;
template class StandInBuffer<IDirect3DIndexBuffer9>;

StandInVertexBuffer::StandInVertexBuffer(StandInDevice& device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : StandInBuffer(device, length, usage, pool, "IDirect3DVertexBuffer9::Lock", "IDirect3DVertexBuffer9::Unlock"),
      m_FVF(fvf)
{
}

// The braces fill the structure by position, so the values must stay in the order of the fields:
// format, type, usage, pool, size, FVF.
HRESULT StandInVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* outDesc)
{
    *outDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, GetUsage(), GetPool(), GetLength(), m_FVF};
    return D3D_OK;
}

StandInIndexBuffer::StandInIndexBuffer(StandInDevice& device, UINT length, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool)
    : StandInBuffer(device, length, usage, pool, "IDirect3DIndexBuffer9::Lock", "IDirect3DIndexBuffer9::Unlock"),
      m_Format(format)
{
}

HRESULT StandInIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* outDesc)
{
    *outDesc = {m_Format, D3DRTYPE_INDEXBUFFER, GetUsage(), GetPool(), GetLength()};
    return D3D_OK;
}

// The elements are expected without the end marker, which GetDeclaration adds itself. A
// declaration has no pool of its own; it is counted under the managed pool, and Release must name
// the same one.
StandInVertexDeclaration::StandInVertexDeclaration(StandInDevice& device, std::vector<D3DVERTEXELEMENT9> elements)
    : m_Device(device), m_Elements(std::move(elements))
{
    device.ObjectCreated(D3DPOOL_MANAGED);
}

UINT StandInVertexDeclaration::Release()
{
    if (--m_RefCount != 0)
        return m_RefCount;
    StandInDevice& device = m_Device;
    device.ObjectDestroyed(this, D3DPOOL_MANAGED);
    delete this;
    return 0;
}

// Serves both steps of the usual query. With a null outElements it just reports the count, end
// marker included: three elements give 4. With an array, inOutCount must hold its capacity on
// entry; a capacity of 3 would then fail before anything is written, and the count stays as it
// was.
HRESULT StandInVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* outElements, UINT* inOutCount)
{
    if (inOutCount == nullptr)
        return D3DERR_INVALIDCALL;
    const UINT count = static_cast<UINT>(m_Elements.size()) + 1;
    if (outElements != nullptr)
    {
        if (*inOutCount < count)
            return D3DERR_INVALIDCALL;
        std::memcpy(outElements, m_Elements.data(), m_Elements.size() * sizeof(D3DVERTEXELEMENT9));
        outElements[count - 1] = D3DDECL_END;
    }
    *inOutCount = count;
    return D3D_OK;
}

// Takes the furthest end rather than the sum, so elements may come in any order and gaps count. A
// 12-byte element at offset 0 and a 4-byte one at offset 16 give 20. A stream that no element uses
// gives 0.
UINT StandInVertexDeclaration::GetStreamSize(WORD stream) const
{
    UINT size = 0;
    for (const D3DVERTEXELEMENT9& element : m_Elements)
    {
        if (element.Stream == stream)
        {
            const UINT end = element.Offset + ReferenceDeclTypeSize(element.Type);
            if (end > size)
                size = end;
        }
    }
    return size;
}

// A surface of the device starts with no references, since the count covers the caller's holds
// alone; any other starts with the creator's one. Colour formats get pixel memory and depth
// formats get one integer per pixel instead.
StandInSurface::StandInSurface(StandInDevice& device, const D3DSURFACE_DESC& desc, bool ownedByDevice, bool lockable)
    : m_Device(device), m_Desc(desc), m_OwnedByDevice(ownedByDevice), m_Lockable(lockable),
      m_RefCount(ownedByDevice ? 0 : 1)
{
    // Depth formats keep no pixels the caller can reach.
    const bool depth = desc.Format >= D3DFMT_D16_LOCKABLE && desc.Format <= D3DFMT_D16;
    const StandInFormatSize size = GetStandInFormatSize(desc.Format);
    if (!depth && size.bytes != 0)
    {
        // Block formats store 4 by 4 pixels together, so sizes round up to whole blocks: a width
        // of 10 gives (10 + 3) / 4 = 3 columns. Pitch is then the bytes of one row of blocks.
        const UINT columns = size.blocks ? (desc.Width + 3) / 4 : desc.Width;
        const UINT rows = size.blocks ? (desc.Height + 3) / 4 : desc.Height;
        m_Pitch = columns * size.bytes;
        // Zero marks block storage, where a single pixel has no address of its own; LockRect
        // refuses such surfaces.
        m_PixelBytes = size.blocks ? 0 : size.bytes;
        m_Memory.assign(static_cast<std::size_t>(m_Pitch) * rows, kFreshMemoryByte);
        m_Bits = m_Memory.data();
    }
    if (depth)
        m_DepthValues.assign(static_cast<std::size_t>(desc.Width) * desc.Height, 0);
    // Device surfaces are not announced, because they are freed through DestroyOwned, which
    // announces nothing either.
    if (!ownedByDevice)
        device.ObjectCreated(desc.Pool);
}

// The pixels belong to the texture, so m_Memory stays empty and the reference taken here is what
// keeps bits valid. Release gives it back.
StandInSurface::StandInSurface(StandInDevice& device, const D3DSURFACE_DESC& desc, D3D9Object& texture,
                               std::uint8_t* bits, UINT pitch, bool lockable)
    : m_Device(device), m_Desc(desc), m_OwnedByDevice(false), m_Lockable(lockable), m_RefCount(1),
      m_Texture(&texture), m_Bits(bits), m_Pitch(pitch)
{
    const StandInFormatSize size = GetStandInFormatSize(desc.Format);
    m_PixelBytes = size.blocks ? 0 : size.bytes;
    texture.AddRef();
    device.ObjectCreated(desc.Pool);
}

UINT StandInSurface::Release()
{
    // Needed above all for device surfaces, which start at 0: decrementing would wrap the unsigned
    // count to 4294967295.
    if (m_RefCount == 0)
    {
        m_Device.GetRecorder().ValidationError("Release of a surface without references");
        return 0;
    }
    if (--m_RefCount != 0 || m_OwnedByDevice)
        return m_RefCount;
    // Both members are copied out because they are gone after the delete. The texture is released
    // last, since that may free the memory this surface was showing.
    StandInDevice& device = m_Device;
    D3D9Object* texture = m_Texture;
    device.ObjectDestroyed(this, m_Desc.Pool);
    delete this;
    if (texture != nullptr)
        texture->Release();
    return 0;
}

// The flags are ignored. The checks form one chain, so the first problem found is the one
// reported, while a null outRect returns without a report.
HRESULT StandInSurface::LockRect(D3DLOCKED_RECT* outRect, const RECT* rect, DWORD)
{
    StandInRecorder& recorder = m_Device.GetRecorder();
    recorder.CountCall("IDirect3DSurface9::LockRect");
    if (outRect == nullptr)
        return D3DERR_INVALIDCALL;
    outRect->pBits = nullptr;
    const char* problem = nullptr;
    if (!m_Lockable || m_Bits == nullptr || m_PixelBytes == 0)
        problem = "a surface that cannot be locked";
    else if (m_Locked)
        problem = "a surface that is locked already";
    else if (rect != nullptr &&
             (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
              static_cast<UINT>(rect->right) > m_Desc.Width || static_cast<UINT>(rect->bottom) > m_Desc.Height))
        problem = "a rectangle outside the surface";
    if (problem != nullptr)
    {
        recorder.ValidationError("IDirect3DSurface9::LockRect of %s", problem);
        return D3DERR_INVALIDCALL;
    }
    if (recorder.TakeLockFailure())
        return D3DERR_INVALIDCALL;
    // Rows are stepped by pitch and columns by pixel size: top 3 and left 2 with a pitch of 64 and
    // 4 bytes per pixel give 3 * 64 + 2 * 4 = 200.
    const std::size_t offset =
        rect == nullptr ? 0 : static_cast<std::size_t>(rect->top) * m_Pitch + static_cast<std::size_t>(rect->left) * m_PixelBytes;
    m_Locked = true;
    outRect->pBits = m_Bits + offset;
    outRect->Pitch = static_cast<std::int32_t>(m_Pitch);
    return D3D_OK;
}

HRESULT StandInSurface::UnlockRect()
{
    m_Device.GetRecorder().CountCall("IDirect3DSurface9::UnlockRect");
    if (!m_Locked)
    {
        m_Device.GetRecorder().ValidationError("IDirect3DSurface9::UnlockRect of a surface that is not locked");
        return D3DERR_INVALIDCALL;
    }
    m_Locked = false;
    return D3D_OK;
}

D3DCOLOR ReadStandInSurfacePixel(const StandInSurface& surface, UINT x, UINT y)
{
    const D3DSURFACE_DESC& desc = surface.GetDescription();
    if (surface.GetBits() == nullptr || x >= desc.Width || y >= desc.Height)
        return 0;
    const std::uint8_t* pixel = surface.GetBits() + static_cast<std::size_t>(y) * surface.GetPitch();
    // Widens a channel to 8 bits by repeating its top bits below it, so that full intensity stays
    // full. Five bits of 31 give 248 | 7 = 255, and 16 gives 128 | 4 = 132; a plain shift would
    // stop at 248.
    auto expand = [](std::uint32_t value, int bits) { return (value << (8 - bits)) | (value >> (2 * bits - 8)); };
    switch (desc.Format)
    {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        {
            std::uint32_t value;
            std::memcpy(&value, pixel + x * 4, 4);
            // The X byte may hold anything, so it is read as opaque.
            return desc.Format == D3DFMT_X8R8G8B8 ? (value | 0xFF000000u) : value;
        }
        case D3DFMT_R5G6B5:
        {
            std::uint16_t value;
            std::memcpy(&value, pixel + x * 2, 2);
            return 0xFF000000u | expand(value >> 11, 5) << 16 | expand((value >> 5) & 63, 6) << 8 |
                   expand(value & 31, 5);
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        {
            std::uint16_t value;
            std::memcpy(&value, pixel + x * 2, 2);
            const std::uint32_t alpha = desc.Format == D3DFMT_X1R5G5B5 || (value & 0x8000) != 0 ? 0xFFu : 0u;
            return alpha << 24 | expand((value >> 10) & 31, 5) << 16 | expand((value >> 5) & 31, 5) << 8 |
                   expand(value & 31, 5);
        }
        default:
            return 0;
    }
}

// Channels are cut to the format's width, not rounded. The expansion in ReadStandInSurfacePixel
// repeats the top bits, so a colour read from a surface and written back stores the same channel
// bits. Pixels outside the surface and other formats are left alone.
void WriteStandInSurfacePixel(StandInSurface& surface, UINT x, UINT y, D3DCOLOR color)
{
    const D3DSURFACE_DESC& desc = surface.GetDescription();
    if (surface.GetBits() == nullptr || x >= desc.Width || y >= desc.Height)
        return;
    std::uint8_t* pixel = surface.GetBits() + static_cast<std::size_t>(y) * surface.GetPitch();
    const std::uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    switch (desc.Format)
    {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            std::memcpy(pixel + x * 4, &color, 4);
            break;
        case D3DFMT_R5G6B5:
        {
            const std::uint16_t value = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            std::memcpy(pixel + x * 2, &value, 2);
            break;
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        {
            // The single alpha bit is set from 128 upwards, so 127 becomes transparent and 128
            // opaque when read as A1R5G5B5.
            const std::uint16_t value =
                static_cast<std::uint16_t>((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            std::memcpy(pixel + x * 2, &value, 2);
            break;
        }
        default:
            break;
    }
}

void FillStandInSurface(StandInSurface& surface, const RECT& rect, D3DCOLOR color)
{
    const D3DSURFACE_DESC& desc = surface.GetDescription();
    // Negative edges are raised to 0 before the cast, because as unsigned values they would become
    // huge. A rectangle from -5 to 10 on a surface 8 wide fills columns 0 to 7; one whose edges
    // are swapped fills nothing.
    const UINT left = static_cast<UINT>(std::max(rect.left, 0));
    const UINT top = static_cast<UINT>(std::max(rect.top, 0));
    const UINT right = std::min(static_cast<UINT>(std::max(rect.right, 0)), desc.Width);
    const UINT bottom = std::min(static_cast<UINT>(std::max(rect.bottom, 0)), desc.Height);
    for (UINT y = top; y < bottom; ++y)
        for (UINT x = left; x < right; ++x)
            WriteStandInSurfacePixel(surface, x, y, color);
}

HRESULT StandInSurface::GetDevice(IDirect3DDevice9** outDevice)
{
    m_Device.AddRef();
    *outDevice = &m_Device;
    return D3D_OK;
}

HRESULT StandInSurface::GetDesc(D3DSURFACE_DESC* outDesc)
{
    if (outDesc == nullptr)
        return D3DERR_INVALIDCALL;
    *outDesc = m_Desc;
    return D3D_OK;
}

// The result holds bare pointers and no reference, so it must not outlive the surface. A depth
// surface made by the device or caller has null bits and a pitch of 0, and a colour surface has
// null depthValues.
ReferenceSurface ReferenceSurfaceOf(StandInSurface& surface)
{
    ReferenceSurface out;
    const D3DSURFACE_DESC& desc = surface.GetDescription();
    out.format = desc.Format;
    out.width = desc.Width;
    out.height = desc.Height;
    out.bits = surface.GetBits();
    out.pitch = surface.GetPitch();
    out.depthValues = surface.GetDepthValues();
    return out;
}
