// The eight-lane unpacking of packed quaternions. This unit alone is compiled for AVX2
// (see CMakeLists.txt); PackedQuatVector::UnpackQuats calls it only when the processor
// reports AVX2.

#include "Runtime/Filters/Mesh/PackedQuatLanes.h"

#if defined(__x86_64__)
void UnpackQuatsEightWide(const std::uint8_t* bytes, std::size_t count, float* output)
{
    for (std::size_t done = 0; done < count; done += EightLanes::kCount)
        UnpackQuatLanes<EightLanes>(bytes + done * 4, output + done * 4);
}
#endif
