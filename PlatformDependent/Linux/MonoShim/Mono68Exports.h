/*
 * Gives the shim hand-written C declarations for embedding Mono, reading an image's metadata and
 * reaching into its Boehm collector. C symbol names carry no types, so a signature that differs
 * from the library's still links and goes wrong only when called. Assembly references are read in
 * steps: the table of an image, its row count, one row decoded into an array of columns, then the
 * string or blob heap for columns that hold offsets.
 */
#pragma once
// The few functions of the Mono 6.8 runtime library that the shim builds on, declared
// here with opaque types so that the shim does not depend on Mono's own headers.

#include <cstdint>

// These structs stay incomplete, so the shim can only pass their pointers along, not copy, measure
// or look into them.
typedef struct _MonoDomain MonoDomain;
typedef struct _MonoImage MonoImage;
typedef struct _MonoAssembly MonoAssembly;
typedef struct _MonoAssemblyName MonoAssemblyName;
typedef struct _MonoTableInfo MonoTableInfo;
typedef struct _MonoObject MonoObject;
typedef struct _MonoString MonoString;
typedef struct _MonoDlFallbackHandler MonoDlFallbackHandler;
typedef struct _MonoThread MonoThread;
// Mono is C and its truth value is a whole int, so C++ bool must not replace it in these
// signatures.
typedef int mono_bool;

// MonoImageOpenStatus values.
constexpr int kMonoImageOk = 0;
constexpr int kMonoImageMissingAssemblyRef = 2;

// Metadata table of assembly references and the columns of one of its rows.
constexpr int kMonoTableAssemblyRef = 0x23;
// Size of the array a row is decoded into: version in 0 to 3, flags 4, key 5, name 6, culture 7
// and a hash in 8.
constexpr int kMonoAssemblyRefColumnCount = 9;
constexpr int kMonoAssemblyRefMajorVersionColumn = 0; // then minor, build and revision
constexpr int kMonoAssemblyRefFlagsColumn = 4;
// Key, name and culture hold heap offsets, not data: the key goes to the blob heap, the other two
// to the string heap.
constexpr int kMonoAssemblyRefPublicKeyColumn = 5;
constexpr int kMonoAssemblyRefNameColumn = 6;
constexpr int kMonoAssemblyRefCultureColumn = 7;
// The reference's key blob holds the whole public key rather than its 8-byte token.
constexpr std::uint32_t kMonoAssemblyRefFullPublicKey = 0x0001;

typedef void (*MonoUnhandledExceptionFunc)(MonoObject* exception, void* userData);
typedef void* (*MonoDlFallbackLoad)(const char* name, int flags, char** error, void* userData);
typedef void* (*MonoDlFallbackSymbol)(void* handle, const char* name, char** error, void* userData);
typedef void* (*MonoDlFallbackClose)(void* handle, void* userData);

extern "C" {
void mono_set_assemblies_path(const char* path);
void mono_set_signal_chaining(mono_bool chainSignals);
void mono_set_crash_chaining(mono_bool chainCrashes);
MonoDomain* mono_get_root_domain(void);
void mono_install_unhandled_exception_hook(MonoUnhandledExceptionFunc function, void* userData);
MonoDlFallbackHandler* mono_dl_fallback_register(MonoDlFallbackLoad load, MonoDlFallbackSymbol symbol,
                                                 MonoDlFallbackClose close, void* userData);

const MonoTableInfo* mono_image_get_table_info(MonoImage* image, int tableID);
int mono_table_info_get_rows(const MonoTableInfo* table);
// resultSize counts the elements of result, not its bytes; index starts at 0.
void mono_metadata_decode_row(const MonoTableInfo* table, int index, std::uint32_t* result, int resultSize);
const char* mono_metadata_string_heap(MonoImage* image, std::uint32_t index);
const char* mono_metadata_blob_heap(MonoImage* image, std::uint32_t index);
// Returns the length stored in front of a blob and points data just behind it: for an 8-byte token
// the prefix is one byte, so data becomes blob + 1.
std::uint32_t mono_metadata_decode_blob_size(const char* blob, const char** data);
const char* mono_assembly_getrootdir(void);
const char* mono_image_get_filename(MonoImage* image);
MonoAssemblyName* mono_assembly_name_new(const char* name);
void mono_assembly_name_free(MonoAssemblyName* name);
MonoAssembly* mono_assembly_load(MonoAssemblyName* name, const char* basedir, int* status);

MonoDomain* mono_domain_create_appdomain(char* friendlyName, char* configurationFile);
MonoDomain* mono_domain_get_by_id(std::int32_t domainID);
void mono_domain_unload(MonoDomain* domain);
// The caller owns the returned copy and frees it with Mono's allocator, not with delete.
char* mono_string_to_utf8(MonoString* text);

void* mono_thread_info_current_unchecked(void);

void GC_disable(void);
int GC_thread_is_registered(void);
// Runs function with the collector's lock held, which GC_lookup_thread and GC_delete_thread expect
// of their caller.
void* GC_call_with_alloc_lock(void* (*function)(void* data), void* data);
void* GC_lookup_thread(unsigned long thread);
void GC_delete_thread(unsigned long thread);
void* monoeg_malloc(std::size_t size);
void monoeg_g_free(void* memory);
void monoeg_g_mem_set_vtable(void* table);
}
