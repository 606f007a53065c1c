# add_script_data_folder(NAME <target> FOLDER <data folder>)
# Lays out what the script runtime needs in a data folder: the runtime library in
# "quarn", the engine's assemblies and Mono's 4.5 class libraries (linked) in "lib", and
# Mono's configuration (linked) in "etc".
find_path(MONO_CLASS_LIBRARY_ROOT NAMES mono/4.5/mscorlib.dll PATHS /usr/lib REQUIRED NO_DEFAULT_PATH)
find_path(MONO_CONFIGURATION_ROOT NAMES mono/config PATHS /etc REQUIRED NO_DEFAULT_PATH)
find_library(MONO_NATIVE_LIBRARY NAMES mono-native PATHS /usr/lib REQUIRED)

function(add_script_data_folder)
  cmake_parse_arguments(ARG "" "NAME;FOLDER" "" ${ARGN})
  set(lib ${ARG_FOLDER}/lib)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_FOLDER}/quarn ${lib} ${ARG_FOLDER}/etc
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:MonoShim> ${ARG_FOLDER}/quarn/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MANAGED_ASSEMBLY_FILES} ${lib}/
    COMMAND ${CMAKE_COMMAND} -E rm -f ${lib}/mono ${lib}/libmono-native.so ${ARG_FOLDER}/etc/mono
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${MONO_CLASS_LIBRARY_ROOT}/mono ${lib}/mono
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${MONO_NATIVE_LIBRARY} ${lib}/libmono-native.so
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${MONO_CONFIGURATION_ROOT}/mono ${ARG_FOLDER}/etc/mono
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS MonoShim ${MANAGED_ASSEMBLY_FILES}
    COMMENT "Laying out the script runtime in ${ARG_FOLDER}"
    VERBATIM)
  add_custom_target(${ARG_NAME} ALL DEPENDS ${stamp})
  add_dependencies(${ARG_NAME} ManagedAssemblies)
endfunction()
