#pragma once
// The metadata tables of a CLI assembly as data: each table's columns in stored order and
// the coded indexes that point into several tables. Tables that only uncompressed or
// edit-and-continue metadata holds are left undefined, so images holding them are refused.

#include <cstddef>
#include <cstdint>

namespace assembly_metadata
{
enum TableID : std::uint8_t
{
    kModule = 0x00,
    kTypeRef = 0x01,
    kTypeDef = 0x02,
    kField = 0x04,
    kMethodDef = 0x06,
    kParam = 0x08,
    kInterfaceImpl = 0x09,
    kMemberRef = 0x0A,
    kConstant = 0x0B,
    kCustomAttribute = 0x0C,
    kFieldMarshal = 0x0D,
    kDeclSecurity = 0x0E,
    kClassLayout = 0x0F,
    kFieldLayout = 0x10,
    kStandAloneSig = 0x11,
    kEventMap = 0x12,
    kEvent = 0x14,
    kPropertyMap = 0x15,
    kProperty = 0x17,
    kMethodSemantics = 0x18,
    kMethodImpl = 0x19,
    kModuleRef = 0x1A,
    kTypeSpec = 0x1B,
    kImplMap = 0x1C,
    kFieldRVA = 0x1D,
    kAssembly = 0x20,
    kAssemblyProcessor = 0x21,
    kAssemblyOS = 0x22,
    kAssemblyRef = 0x23,
    kAssemblyRefProcessor = 0x24,
    kAssemblyRefOS = 0x25,
    kFile = 0x26,
    kExportedType = 0x27,
    kManifestResource = 0x28,
    kNestedClass = 0x29,
    kGenericParam = 0x2A,
    kMethodSpec = 0x2B,
    kGenericParamConstraint = 0x2C,
    kNoTable = 0xFF,
};
constexpr std::size_t kTableCount = 0x2D;

enum CodedIndexKind : std::uint8_t
{
    kTypeDefOrRef,
    kHasConstant,
    kHasCustomAttribute,
    kHasFieldMarshal,
    kHasDeclSecurity,
    kMemberRefParent,
    kHasSemantics,
    kMethodDefOrRef,
    kMemberForwarded,
    kImplementation,
    kCustomAttributeType,
    kResolutionScope,
    kTypeOrMethodDef,
    kCodedIndexKindCount,
};

struct CodedIndex
{
    std::uint8_t tagBits;
    std::uint8_t tableCount;
    // By tag; kNoTable for tags that name no table.
    TableID tables[22];
};

// Indexed by CodedIndexKind.
inline constexpr CodedIndex kCodedIndexes[kCodedIndexKindCount] = {
    {2, 3, {kTypeDef, kTypeRef, kTypeSpec}},
    {2, 3, {kField, kParam, kProperty}},
    {5, 22, {kMethodDef, kField, kTypeRef, kTypeDef, kParam, kInterfaceImpl, kMemberRef, kModule,
             kDeclSecurity, kProperty, kEvent, kStandAloneSig, kModuleRef, kTypeSpec, kAssembly, kAssemblyRef,
             kFile, kExportedType, kManifestResource, kGenericParam, kGenericParamConstraint, kMethodSpec}},
    {1, 2, {kField, kParam}},
    {2, 3, {kTypeDef, kMethodDef, kAssembly}},
    {3, 5, {kTypeDef, kTypeRef, kModuleRef, kMethodDef, kTypeSpec}},
    {1, 2, {kEvent, kProperty}},
    {1, 2, {kMethodDef, kMemberRef}},
    {1, 2, {kField, kMethodDef}},
    {2, 3, {kFile, kAssemblyRef, kExportedType}},
    {3, 5, {kNoTable, kNoTable, kMethodDef, kMemberRef, kNoTable}},
    {2, 4, {kModule, kModuleRef, kAssemblyRef, kTypeRef}},
    {1, 2, {kTypeDef, kMethodDef}},
};

enum ColumnKind : std::uint8_t
{
    kU16,
    kU32,
    kString,
    kGuid,
    kBlob,
    // A row of the target table.
    kIndex,
    // The first of an owner's rows in the target table; owners' lists follow each other.
    kList,
    // A coded index that must name a row, or that may be null.
    kCoded,
    kCodedOrNull,
};

struct Column
{
    ColumnKind kind;
    // The table of kIndex and kList, the CodedIndexKind of the coded kinds.
    std::uint8_t target;
};

constexpr std::size_t kMaxColumns = 9;

struct TableSchema
{
    bool defined;
    std::uint8_t columnCount;
    Column columns[kMaxColumns];
};

namespace schema_detail
{
constexpr Column U16{kU16, 0};
constexpr Column U32{kU32, 0};
constexpr Column Str{kString, 0};
constexpr Column Guid{kGuid, 0};
constexpr Column Blob{kBlob, 0};
constexpr Column Index(TableID table) { return Column{kIndex, table}; }
constexpr Column List(TableID table) { return Column{kList, table}; }
constexpr Column Coded(CodedIndexKind kind) { return Column{kCoded, kind}; }
constexpr Column CodedOrNull(CodedIndexKind kind) { return Column{kCodedOrNull, kind}; }
constexpr TableSchema kUndefined{false, 0, {}};
} // namespace schema_detail

// Indexed by TableID. The constant's type byte and its padding byte read as one U16.
inline constexpr TableSchema kSchemas[kTableCount] = {
    /* 00 Module */ {true, 5, {schema_detail::U16, schema_detail::Str, schema_detail::Guid, schema_detail::Guid,
                               schema_detail::Guid}},
    /* 01 TypeRef */ {true, 3, {schema_detail::CodedOrNull(kResolutionScope), schema_detail::Str, schema_detail::Str}},
    /* 02 TypeDef */
    {true, 6, {schema_detail::U32, schema_detail::Str, schema_detail::Str, schema_detail::CodedOrNull(kTypeDefOrRef),
               schema_detail::List(kField), schema_detail::List(kMethodDef)}},
    /* 03 FieldPtr */ schema_detail::kUndefined,
    /* 04 Field */ {true, 3, {schema_detail::U16, schema_detail::Str, schema_detail::Blob}},
    /* 05 MethodPtr */ schema_detail::kUndefined,
    /* 06 MethodDef */
    {true, 6, {schema_detail::U32, schema_detail::U16, schema_detail::U16, schema_detail::Str, schema_detail::Blob,
               schema_detail::List(kParam)}},
    /* 07 ParamPtr */ schema_detail::kUndefined,
    /* 08 Param */ {true, 3, {schema_detail::U16, schema_detail::U16, schema_detail::Str}},
    /* 09 InterfaceImpl */ {true, 2, {schema_detail::Index(kTypeDef), schema_detail::Coded(kTypeDefOrRef)}},
    /* 0A MemberRef */ {true, 3, {schema_detail::Coded(kMemberRefParent), schema_detail::Str, schema_detail::Blob}},
    /* 0B Constant */ {true, 3, {schema_detail::U16, schema_detail::Coded(kHasConstant), schema_detail::Blob}},
    /* 0C CustomAttribute */
    {true, 3, {schema_detail::Coded(kHasCustomAttribute), schema_detail::Coded(kCustomAttributeType),
               schema_detail::Blob}},
    /* 0D FieldMarshal */ {true, 2, {schema_detail::Coded(kHasFieldMarshal), schema_detail::Blob}},
    /* 0E DeclSecurity */ {true, 3, {schema_detail::U16, schema_detail::Coded(kHasDeclSecurity), schema_detail::Blob}},
    /* 0F ClassLayout */ {true, 3, {schema_detail::U16, schema_detail::U32, schema_detail::Index(kTypeDef)}},
    /* 10 FieldLayout */ {true, 2, {schema_detail::U32, schema_detail::Index(kField)}},
    /* 11 StandAloneSig */ {true, 1, {schema_detail::Blob}},
    /* 12 EventMap */ {true, 2, {schema_detail::Index(kTypeDef), schema_detail::List(kEvent)}},
    /* 13 EventPtr */ schema_detail::kUndefined,
    /* 14 Event */ {true, 3, {schema_detail::U16, schema_detail::Str, schema_detail::CodedOrNull(kTypeDefOrRef)}},
    /* 15 PropertyMap */ {true, 2, {schema_detail::Index(kTypeDef), schema_detail::List(kProperty)}},
    /* 16 PropertyPtr */ schema_detail::kUndefined,
    /* 17 Property */ {true, 3, {schema_detail::U16, schema_detail::Str, schema_detail::Blob}},
    /* 18 MethodSemantics */
    {true, 3, {schema_detail::U16, schema_detail::Index(kMethodDef), schema_detail::Coded(kHasSemantics)}},
    /* 19 MethodImpl */
    {true, 3, {schema_detail::Index(kTypeDef), schema_detail::Coded(kMethodDefOrRef),
               schema_detail::Coded(kMethodDefOrRef)}},
    /* 1A ModuleRef */ {true, 1, {schema_detail::Str}},
    /* 1B TypeSpec */ {true, 1, {schema_detail::Blob}},
    /* 1C ImplMap */
    {true, 4, {schema_detail::U16, schema_detail::Coded(kMemberForwarded), schema_detail::Str,
               schema_detail::Index(kModuleRef)}},
    /* 1D FieldRVA */ {true, 2, {schema_detail::U32, schema_detail::Index(kField)}},
    /* 1E EncLog */ schema_detail::kUndefined,
    /* 1F EncMap */ schema_detail::kUndefined,
    /* 20 Assembly */
    {true, 9, {schema_detail::U32, schema_detail::U16, schema_detail::U16, schema_detail::U16, schema_detail::U16,
               schema_detail::U32, schema_detail::Blob, schema_detail::Str, schema_detail::Str}},
    /* 21 AssemblyProcessor */ {true, 1, {schema_detail::U32}},
    /* 22 AssemblyOS */ {true, 3, {schema_detail::U32, schema_detail::U32, schema_detail::U32}},
    /* 23 AssemblyRef */
    {true, 9, {schema_detail::U16, schema_detail::U16, schema_detail::U16, schema_detail::U16, schema_detail::U32,
               schema_detail::Blob, schema_detail::Str, schema_detail::Str, schema_detail::Blob}},
    /* 24 AssemblyRefProcessor */ {true, 2, {schema_detail::U32, schema_detail::Index(kAssemblyRef)}},
    /* 25 AssemblyRefOS */
    {true, 4, {schema_detail::U32, schema_detail::U32, schema_detail::U32, schema_detail::Index(kAssemblyRef)}},
    /* 26 File */ {true, 3, {schema_detail::U32, schema_detail::Str, schema_detail::Blob}},
    /* 27 ExportedType */
    {true, 5, {schema_detail::U32, schema_detail::U32, schema_detail::Str, schema_detail::Str,
               schema_detail::Coded(kImplementation)}},
    /* 28 ManifestResource */
    {true, 4, {schema_detail::U32, schema_detail::U32, schema_detail::Str, schema_detail::CodedOrNull(kImplementation)}},
    /* 29 NestedClass */ {true, 2, {schema_detail::Index(kTypeDef), schema_detail::Index(kTypeDef)}},
    /* 2A GenericParam */
    {true, 4, {schema_detail::U16, schema_detail::U16, schema_detail::Coded(kTypeOrMethodDef), schema_detail::Str}},
    /* 2B MethodSpec */ {true, 2, {schema_detail::Coded(kMethodDefOrRef), schema_detail::Blob}},
    /* 2C GenericParamConstraint */
    {true, 2, {schema_detail::Index(kGenericParam), schema_detail::Coded(kTypeDefOrRef)}},
};
} // namespace assembly_metadata
