# add_game_scripts(NAME <target> ASSEMBLY <path of the .dll> SOURCES <C# files...>)
# Compiles a game's C# scripts against the engine assembly into one assembly (with debug
# symbols beside it, so that script stack traces name lines). A data folder's script
# manager names the assembly by its path relative to the data folder.
include_guard(GLOBAL)

function(add_game_scripts)
  cmake_parse_arguments(ARG "" "NAME;ASSEMBLY" "SOURCES" ${ARGN})
  get_filename_component(folder ${ARG_ASSEMBLY} DIRECTORY)
  set(engine ${MANAGED_ASSEMBLY_FOLDER}/QuarnEngine.dll)
  add_custom_command(OUTPUT ${ARG_ASSEMBLY} ${ARG_ASSEMBLY}.mdb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${MONO_CSHARP_COMPILER} -nologo -debug -warnaserror+ -target:library -r:${engine}
            -out:${ARG_ASSEMBLY} ${ARG_SOURCES}
    DEPENDS ${engine} ${ARG_SOURCES}
    COMMENT "Compiling the game scripts ${ARG_ASSEMBLY}"
    VERBATIM)
  add_custom_target(${ARG_NAME} ALL DEPENDS ${ARG_ASSEMBLY})
  add_dependencies(${ARG_NAME} ManagedAssemblies)
endfunction()
