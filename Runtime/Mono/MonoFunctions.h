/*
 * Lets the engine call the script runtime without linking against it, by expanding one macro table
 * into a global function pointer for each entry. The same table gives the implementation its
 * definitions, setters and name list, so declarations and binding stay in step. A library is
 * loaded with the list from GetMonoRuntimeFunctionNames, then BindMonoFunctions matches table
 * entries to that list by name and stores the addresses. The pointers are state shared by the
 * whole program: they start null, are filled all or none, and return to null in
 * ClearMonoFunctions. A call through one is valid only while the functions are bound.
 */
#pragma once
// The script runtime's functions, reached through pointers that LoadMono fills by name
// from the runtime library. Engine code calls them by their runtime names; the pointers
// live in a namespace of their own so that they never clash with the library's symbols.

#include "PlatformDependent/Linux/MonoShim/NativeFaultRecord.h"
#include "Runtime/Mono/MonoTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>

// A forward declaration is enough because the library is only passed by reference here; the
// implementation includes the full type to call GetFunction. That call takes an index, not a name,
// and the index is a position in the list from GetMonoRuntimeFunctionNames. The library must
// therefore have been loaded with that same list in the same order, or a pointer would receive
// another function's address. If the loader's list held 100 names, mono_config_parse would be
// asked for at index 100 and mono_field_get_offset at 101. A null address counts as unresolved,
// and the search goes on to later names.
class RuntimeLibrary;

// The callback that mono_assembly_foreach runs once for each loaded assembly. The runtime passes
// the assembly as data, so the callback casts it back to MonoAssembly*, and it hands userData
// through unchanged. Since this is a plain function pointer, a lambda converts to it only when it
// captures nothing; a result such as a list being collected has to travel through userData. That
// object only needs to live until mono_assembly_foreach returns, because the calls are made during
// the walk. There is no return value, so a callback cannot end the walk early.
typedef void (*MonoFunc)(void* data, void* userData);
// The handler type that mono_set_unhandled_exception_handler takes. It gets the exception object
// and no user data pointer, so whatever else the handler needs must be reachable from global or
// static state. The exception is a managed object: a handler that wants it after returning has to
// hold it through mono_gchandle_new and release it with mono_gchandle_free, since the collector
// does not look for references in ordinary native heap memory. Details wanted as text are better
// copied out during the call, for example with mono_string_to_utf8, whose result is a separate
// allocation to be released with g_free.
typedef void (*MonoUnhandledExceptionHandler)(MonoObject* exception);
// The callback type for mono_set_find_plugin_callback: a name goes in and a string comes back. The
// result is a bare pointer, not a buffer that the caller supplies, so the text must outlive the
// callback. Returning c_str() of a local std::string would leave the runtime reading freed memory;
// a static or otherwise long-lived string avoids that. There is no user data parameter either, so
// the folders or tables a finder consults have to be global state. Because this finder is asked
// only after the runtime's own search, it cannot override a library that search has already found;
// mono_dllmap_insert serves that need.
typedef const char* (*MonoFindPluginCallback)(const char* name);
// The callback type for mono_set_quarn_secure_callback. It takes a name and answers with an int,
// with no user data, so its answer can depend only on the name and on global state. It differs
// from MonoFindPluginCallback in the return type alone, which is enough for the compiler to reject
// one passed in place of the other unless a cast hides it. Installing the callback and switching
// the feature with mono_set_quarn_secure_enabled are separate table entries, and both need the
// functions to be bound first.
typedef int (*MonoSecureCallback)(const char* name);

// Every function the engine calls: return type, name, parameters. The names of the
// loader's list come first, in its order; the Linux additions follow.
#define MONO_FUNCTION_TABLE(F)                                                                                        \
    F(void, mono_add_internal_call, (const char* name, const void* method))                                          \
    F(void, mono_jit_cleanup, (MonoDomain * domain))                                                                  \
    F(MonoDomain*, mono_jit_init, (const char* file))                                                                 \
    F(int, mono_jit_exec, (MonoDomain * domain, MonoAssembly * assembly, int argc, char** argv))                      \
    F(MonoClass*, mono_class_from_name, (MonoImage * image, const char* nameSpace, const char* name))                 \
    F(MonoAssembly*, mono_domain_assembly_open, (MonoDomain * domain, const char* name))                              \
    F(MonoObject*, mono_object_new, (MonoDomain * domain, MonoClass * klass))                                         \
    F(void, mono_runtime_object_init, (MonoObject * object))                                                          \
    F(MonoObject*, mono_runtime_invoke, (MonoMethod * method, void* object, void** parameters, MonoObject** exception)) \
    F(void, mono_field_set_value, (MonoObject * object, MonoClassField * field, void* value))                         \
    F(void, mono_field_get_value, (MonoObject * object, MonoClassField * field, void* value))                         \
    F(MonoClassField*, mono_class_get_fields, (MonoClass * klass, void** iterator))                                   \
    F(MonoMethod*, mono_class_get_methods, (MonoClass * klass, void** iterator))                                      \
    F(MonoDomain*, mono_domain_get, ())                                                                               \
    F(MonoDomain*, mono_get_root_domain, ())                                                                          \
    F(std::int32_t, mono_domain_get_id, (MonoDomain * domain))                                                        \
    F(void, mono_assembly_foreach, (MonoFunc function, void* userData))                                               \
    F(void, mono_image_close, (MonoImage * image))                                                                    \
    F(void, mono_set_unhandled_exception_handler, (MonoUnhandledExceptionHandler handler))                            \
    F(const char*, mono_image_get_name, (MonoImage * image))                                                          \
    F(MonoClass*, mono_get_object_class, ())                                                                          \
    F(const char*, mono_field_get_name, (MonoClassField * field))                                                     \
    F(MonoType*, mono_field_get_type, (MonoClassField * field))                                                       \
    F(int, mono_type_get_type, (MonoType * type))                                                                     \
    F(const char*, mono_method_get_name, (MonoMethod * method))                                                       \
    F(MonoImage*, mono_assembly_get_image, (MonoAssembly * assembly))                                                 \
    F(MonoClass*, mono_method_get_class, (MonoMethod * method))                                                       \
    F(MonoClass*, mono_object_get_class, (MonoObject * object))                                                       \
    F(mono_bool, mono_class_is_valuetype, (MonoClass * klass))                                                        \
    F(std::uint32_t, mono_signature_get_param_count, (MonoMethodSignature * signature))                               \
    F(char*, mono_string_to_utf8, (MonoString * text))                                                                \
    F(MonoString*, mono_string_new_wrapper, (const char* text))                                                       \
    F(MonoClass*, mono_class_get_parent, (MonoClass * klass))                                                         \
    F(const char*, mono_class_get_namespace, (MonoClass * klass))                                                     \
    F(mono_bool, mono_class_is_subclass_of, (MonoClass * klass, MonoClass * baseClass, mono_bool checkInterfaces))    \
    F(const char*, mono_class_get_name, (MonoClass * klass))                                                          \
    F(char*, mono_type_get_name, (MonoType * type))                                                                   \
    F(MonoClass*, mono_type_get_class, (MonoType * type))                                                             \
    F(MonoException*, mono_exception_from_name_msg,                                                                   \
      (MonoImage * image, const char* nameSpace, const char* name, const char* message))                              \
    F(void, mono_raise_exception, (MonoException * exception))                                                        \
    F(MonoClass*, mono_get_exception_class, ())                                                                       \
    F(MonoClass*, mono_get_array_class, ())                                                                           \
    F(MonoClass*, mono_get_string_class, ())                                                                          \
    F(MonoArray*, mono_array_new, (MonoDomain * domain, MonoClass * elementClass, std::uintptr_t count))              \
    F(MonoArray*, mono_array_new_full,                                                                                \
      (MonoDomain * domain, MonoClass * arrayClass, std::uintptr_t * lengths, std::intptr_t * lowerBounds))           \
    F(MonoClass*, mono_array_class_get, (MonoClass * elementClass, std::uint32_t rank))                               \
    F(std::int32_t, mono_class_array_element_size, (MonoClass * klass))                                               \
    F(MonoReflectionType*, mono_type_get_object, (MonoDomain * domain, MonoType * type))                              \
    F(MonoThread*, mono_thread_attach, (MonoDomain * domain))                                                         \
    F(void, mono_thread_detach, (MonoThread * thread))                                                                \
    F(void, mono_thread_exit, ())                                                                                     \
    F(MonoThread*, mono_thread_current, ())                                                                           \
    F(void, mono_thread_set_main, (MonoThread * thread))                                                              \
    F(void, mono_set_find_plugin_callback, (MonoFindPluginCallback callback))                                         \
    F(void, mono_set_quarn_secure_enabled, (mono_bool enabled))                                                       \
    F(void, mono_set_quarn_secure_callback, (MonoSecureCallback callback))                                            \
    F(void, mono_set_quarn_pinvoke_enabled, (mono_bool enabled))                                                      \
    F(void, SetNativeSigsegvHandlerWin, (NativeCrashHook hook))                                                       \
    F(void, quarn_mono_redirect_output, (const char* outputPath, const char* errorPath))                              \
    F(void, quarn_mono_close_output, ())                                                                              \
    F(MonoClass*, mono_class_get_nesting_type, (MonoClass * klass))                                                   \
    F(MonoVTable*, mono_class_vtable, (MonoDomain * domain, MonoClass * klass))                                       \
    F(MonoReflectionMethod*, mono_method_get_object, (MonoDomain * domain, MonoMethod * method, MonoClass * refClass)) \
    F(MonoMethodSignature*, mono_method_signature, (MonoMethod * method))                                             \
    F(MonoType*, mono_signature_get_params, (MonoMethodSignature * signature, void** iterator))                        \
    F(MonoType*, mono_signature_get_return_type, (MonoMethodSignature * signature))                                   \
    F(MonoType*, mono_class_get_type, (MonoClass * klass))                                                            \
    F(void, mono_gc_disable, ())                                                                                      \
    F(void, mono_debug_init, (MonoDebugFormat format))                                                                \
    F(void, mono_debug_open_image_from_memory, (MonoImage * image, const unsigned char* contents, int size))          \
    F(std::uint32_t, mono_field_get_flags, (MonoClassField * field))                                                  \
    F(MonoImage*, mono_image_open_from_data_full,                                                                     \
      (char* data, std::uint32_t size, mono_bool copy, MonoImageOpenStatus* status, mono_bool referenceOnly))         \
    F(MonoAssembly*, mono_assembly_load_from, (MonoImage * image, const char* fileName, MonoImageOpenStatus* status)) \
    F(MonoObject*, mono_value_box, (MonoDomain * domain, MonoClass * klass, void* value))                             \
    F(MonoImage*, mono_class_get_image, (MonoClass * klass))                                                          \
    F(mono_bool, mono_signature_is_instance, (MonoMethodSignature * signature))                                       \
    F(MonoMethod*, mono_method_get_last_managed, ())                                                                  \
    F(MonoClass*, mono_get_enum_class, ())                                                                            \
    F(MonoType*, mono_class_get_byref_type, (MonoClass * klass))                                                      \
    F(void, mono_field_static_get_value, (MonoVTable * vtable, MonoClassField * field, void* value))                  \
    F(std::uint32_t, mono_gchandle_new, (MonoObject * object, mono_bool pinned))                                      \
    F(MonoObject*, mono_gchandle_get_target, (std::uint32_t handle))                                                  \
    F(std::uint32_t, mono_gchandle_new_weakref, (MonoObject * object, mono_bool trackResurrection))                   \
    F(MonoReflectionAssembly*, mono_assembly_get_object, (MonoDomain * domain, MonoAssembly * assembly))              \
    F(void, mono_gchandle_free, (std::uint32_t handle))                                                               \
    F(void, mono_activate_security_manager, ())                                                                       \
    F(void, GC_free, (void* memory))                                                                                  \
    F(void*, GC_malloc_uncollectable, (std::size_t size))                                                             \
    F(MonoProperty*, mono_class_get_properties, (MonoClass * klass, void** iterator))                                 \
    F(MonoMethod*, mono_property_get_get_method, (MonoProperty * property))                                           \
    F(MonoObject*, mono_object_new_alloc_specific, (MonoVTable * vtable))                                             \
    F(MonoObject*, mono_object_new_specific, (MonoVTable * vtable))                                                   \
    F(void, mono_gc_collect, (int generation))                                                                        \
    F(int, mono_gc_max_generation, ())                                                                                \
    F(MonoAssembly*, mono_image_get_assembly, (MonoImage * image))                                                    \
    F(MonoAssembly*, mono_assembly_open, (const char* fileName, MonoImageOpenStatus* status))                         \
    F(mono_bool, mono_class_is_enum, (MonoClass * klass))                                                             \
    F(std::int32_t, mono_class_instance_size, (MonoClass * klass))                                                    \
    F(const char*, mono_image_get_filename, (MonoImage * image))                                                      \
    F(MonoAssembly*, mono_assembly_load_from_full,                                                                    \
      (MonoImage * image, const char* fileName, MonoImageOpenStatus* status, mono_bool referenceOnly))                \
    F(void, mono_assembly_preload_references, (MonoImage * image, MonoImageOpenStatus * status))                      \
    F(MonoClass*, mono_class_get_interfaces, (MonoClass * klass, void** iterator))                                    \
    F(void, mono_assembly_close, (MonoAssembly * assembly))                                                           \
    F(MonoProperty*, mono_class_get_property_from_name, (MonoClass * klass, const char* name))                        \
    F(MonoMethod*, mono_class_get_method_from_name, (MonoClass * klass, const char* name, int parameterCount))        \
    F(MonoClass*, mono_class_from_mono_type, (MonoType * type))                                                       \
    F(mono_bool, mono_domain_set, (MonoDomain * domain, mono_bool force))                                             \
    F(void, mono_thread_push_appdomain_ref, (MonoDomain * domain))                                                    \
    F(void, mono_thread_pop_appdomain_ref, ())                                                                        \
    F(int, mono_runtime_exec_main, (MonoMethod * method, MonoArray * arguments, MonoObject** exception))              \
    F(MonoImage*, mono_get_corlib, ())                                                                                \
    F(MonoClassField*, mono_class_get_field_from_name, (MonoClass * klass, const char* name))                         \
    F(std::uint32_t, mono_class_get_flags, (MonoClass * klass))                                                       \
    F(std::uint32_t, mono_parse_default_optimizations, (const char* options))                                         \
    F(void, mono_set_defaults, (int verboseLevel, std::uint32_t optimizations))                                       \
    F(void, mono_set_dirs, (const char* assemblyFolder, const char* configurationFolder))                             \
    F(void, mono_set_assembly_paths, (const char** paths))                                                            \
    F(void, ves_icall_System_AppDomain_InternalUnload, (std::int32_t domainID))                                       \
    F(MonoDomain*, ves_icall_System_AppDomain_createDomain, (MonoString * friendlyName, MonoObject * setup))          \
    F(void*, mono_object_unbox, (MonoObject * object))                                                                \
    F(MonoObject*, mono_custom_attrs_get_attr, (MonoCustomAttrInfo * attributes, MonoClass * attributeClass))         \
    F(mono_bool, mono_custom_attrs_has_attr, (MonoCustomAttrInfo * attributes, MonoClass * attributeClass))           \
    F(MonoCustomAttrInfo*, mono_custom_attrs_from_field, (MonoClass * klass, MonoClassField * field))                 \
    F(MonoCustomAttrInfo*, mono_custom_attrs_from_method, (MonoMethod * method))                                      \
    F(MonoCustomAttrInfo*, mono_custom_attrs_from_class, (MonoClass * klass))                                         \
    F(void, mono_custom_attrs_free, (MonoCustomAttrInfo * attributes))                                                \
    F(void, g_free, (void* memory))                                                                                   \
    F(char*, g_strdup, (const char* text))                                                                            \
    F(void, g_mem_set_vtable, (void* table))                                                                          \
    F(void, mono_config_parse, (const char* fileName))                                                                \
    F(std::uint32_t, mono_field_get_offset, (MonoClassField * field))                                                 \
    F(void*, mono_method_get_unmanaged_thunk, (MonoMethod * method))                                                  \
    F(MonoMethodHeader*, mono_method_get_header, (MonoMethod * method))                                               \
    F(const unsigned char*, mono_method_header_get_code,                                                              \
      (MonoMethodHeader * header, std::uint32_t * codeSize, std::uint32_t * maxStack))                                 \
    F(void, mono_metadata_free_mh, (MonoMethodHeader * header))                                                       \
    F(std::uint32_t, mono_method_get_flags, (MonoMethod * method, std::uint32_t * implementationFlags))               \
    F(void, mono_add_internal_call_with_flags, (const char* name, const void* method, mono_bool cooperative))       \
    F(void, mono_dllmap_insert,                                                                                       \
      (MonoImage * assembly, const char* dll, const char* func, const char* targetDll, const char* targetFunc))      \
    F(int, mono_image_get_table_rows, (MonoImage * image, int table))                                                 \
    F(MonoMethod*, mono_get_method, (MonoImage * image, std::uint32_t token, MonoClass * klass))                     \
    F(MonoVerifyList*, mono_method_verify, (MonoMethod * method, int level))                                          \
    F(void, mono_free_verify_list, (MonoVerifyList * list))

namespace mono_functions
{
// Turns one table row into one declaration: F(int, mono_gc_max_generation, ()) becomes extern
// int(*mono_gc_max_generation) (); with the semicolon supplied here because rows are separated by
// white space only. The parameter list arrives inside its own parentheses, which keeps its commas
// from splitting the macro's arguments; a return type containing a bare comma would not survive,
// so it would need a typedef. The extern matters: without it every source file including this
// header would define the pointers again and linking would fail. The single definition of each,
// initialised to null, is in the implementation.
#define DECLARE_MONO_FUNCTION(returnType, name, parameters) extern returnType(*name) parameters;
// A row added to the table is declared, defined and given a setter by itself, but its name must
// also be in the loader's list or in kLinuxFunctionNames. If it is in neither, its address stays
// null and BindMonoFunctions clears everything and returns false, so one unmatched row leaves no
// function usable. Signatures get no such check: the setter casts a raw address to the declared
// type, so a wrong parameter width or return type compiles, binds and then misbehaves at the call.
// Copy each signature from the runtime build that is loaded, including the size of its integers.
MONO_FUNCTION_TABLE(DECLARE_MONO_FUNCTION)
#undef DECLARE_MONO_FUNCTION
} // namespace mono_functions

using namespace mono_functions;

// The names LoadMono resolves, in order: the loader's list, then the functions that Mono
// 6.8 needs on Linux ("mono_config_parse") or that the engine uses to check managed
// layouts ("mono_field_get_offset") and to call per-frame script methods through native
// entry points ("mono_method_get_unmanaged_thunk" and what decides whether a method may)
// and to register internal calls without thread-state switches, and that puts the game's
// native plug-ins before the system's ("mono_dllmap_insert"), and that runs the runtime's
// own verifier over the methods of a game's assembly before any of them runs.
std::span<const char* const> GetMonoRuntimeFunctionNames();

// Fills every pointer from a library loaded with GetMonoRuntimeFunctionNames. False, with
// every pointer cleared, when a name of the table was not resolved.
bool BindMonoFunctions(const RuntimeLibrary& library);
// Sets each pointer to null, then drops the bound flag. BindMonoFunctions calls it first, so a
// second bind never mixes addresses from two libraries, and again on failure: if mono_jit_init,
// the third row, were unresolved, the two pointers already stored would be nulled too. Repeating
// the call does no harm. It neither shuts the runtime down nor unloads the library, so
// mono_jit_cleanup and any other last call must come before it, and it should run before the
// library is unmapped, or the pointers would dangle. Nothing here is synchronised, so no other
// thread may be calling through the pointers meanwhile.
void ClearMonoFunctions();
// True between a successful BindMonoFunctions and ClearMonoFunctions.
bool AreMonoFunctionsBound();

// The table's own names, for the check that it matches the loader's list.
std::span<const char* const> GetMonoFunctionTableNames();
