#pragma once
// A check of assembly bytes before the script runtime sees them. The runtime trusts what
// an image says about itself: it reads past the end of truncated sections, and its
// metadata reader asserts (ending the process) on row counts, heap indexes and table
// references that lie outside their tables or heaps. Everything it would trust is
// checked here, so a damaged assembly fails to load instead.
//
// Checked: the PE headers and section table; the CLI header; the metadata root and its
// stream headers; the table stream's header, every table's row count and row size, and
// that the tables fit in their stream; in every row, each heap index within its heap
// (strings terminated, blobs with a valid length inside the heap), each table index and
// coded index within its target table (with a defined tag), member lists that grow and
// end inside their tables; the one module and one assembly row; field flags that agree
// with the field's data and constant rows; the type references,
// element types and nesting inside every field, method, member reference, local variable,
// property, type and instantiation signature; every method body, instruction by
// instruction (AssemblyMethodBodyCheck.h), and the ranges of field data. Uncompressed ("#-") metadata, which the
// engine's compilers never write, and tables no assembly of this runtime defines are
// refused.

#include "Runtime/Mono/AssemblyMethodBodyCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class AssemblyImageDamage
{
    kNone,
    kPEHeaders,
    kCLIHeader,
    kMetadataRoot,
    kStreamHeaders,
    kTableStreamHeader,
    kTableRows,
    kHeapIndex,
    kTableIndex,
    kCodedIndex,
    kMemberList,
    kFieldFlags,
    kSignature,
    kMethodBody,
    kDataRange,
};

const char* DescribeAssemblyImageDamage(AssemblyImageDamage damage);

// For a damaged method body, `damagedMethod` (when given) receives the method's name as
// "Namespace.Type::Method". `unverifiableCode` (when given) receives what
// DeclaresUnverifiableCode would answer, found in the same pass.
AssemblyImageDamage CheckAssemblyImage(const char* data, std::size_t size, std::string* damagedMethod = nullptr,
                                       bool* unverifiableCode = nullptr);

inline bool IsLoadableAssemblyImage(const char* data, std::size_t size)
{
    return CheckAssemblyImage(data, size) == AssemblyImageDamage::kNone;
}

// Where one cell of a metadata table of a loadable image lies in its bytes: the offset
// and the cell's size (2 or 4). False when the image is not loadable or the table has no
// such row or column. For tests and seed writers that damage one stored value.
bool FindAssemblyMetadataCell(const char* data, std::size_t size, int table, std::uint32_t row, std::size_t column,
                              std::size_t& offset, std::size_t& cellSize);

// The names of the assemblies a loadable image references (its AssemblyRef rows), in
// table order; empty for an image that is not loadable.
std::vector<std::string> AssemblyReferenceNames(const char* data, std::size_t size);

struct AssemblyTypeName
{
    std::string nameSpace;
    std::string name;
};
// The types a loadable image defines (its TypeDef rows), in table order; empty for an
// image that is not loadable.
std::vector<AssemblyTypeName> AssemblyTypeNames(const char* data, std::size_t size);

struct AssemblyMethodBody
{
    // "Namespace.Type::Method".
    std::string method;
    // Where the body's header lies in the image's bytes; the layout's offsets count from it.
    std::size_t offset;
    MethodBodyLayout layout;
};
// The bodies of a loadable image's methods (MethodDef rows with one), in table order;
// empty for an image that is not loadable. For tests and fuzzers that damage one body.
std::vector<AssemblyMethodBody> AssemblyMethodBodies(const char* data, std::size_t size);

// Whether a loadable image's module carries System.Security.UnverifiableCodeAttribute,
// which compilers put on assemblies built with unsafe code (pointers); false for an image
// that is not loadable.
bool DeclaresUnverifiableCode(const char* data, std::size_t size);
