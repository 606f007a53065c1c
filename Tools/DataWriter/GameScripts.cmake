# add_game_scripts(NAME <target> ASSEMBLY <path of the .dll> SOURCES <C# files...>)
# Compiles a game's C# scripts against the engine assembly into one assembly (with debug
# symbols beside it, so that script stack traces name lines). A data folder's script
# manager names the assembly by its path relative to the data folder.
#
# The scripts' paths in the debug symbols are relative to their project, the folder
# that holds their scripts folder ("Scripts/Tower.cs"), as a game's would be: the log
# names a script's own file and line, and no path of the build machine.
include_guard(GLOBAL)

function(add_game_scripts)
  cmake_parse_arguments(ARG "" "NAME;ASSEMBLY" "SOURCES" ${ARGN})
  get_filename_component(folder ${ARG_ASSEMBLY} DIRECTORY)
  set(engine ${MANAGED_ASSEMBLY_FOLDER}/QuarnEngine.dll)
  set(source_folders)
  foreach(source ${ARG_SOURCES})
    get_filename_component(source_folder ${source} DIRECTORY)
    list(APPEND source_folders ${source_folder})
  endforeach()
  list(REMOVE_DUPLICATES source_folders)
  set(path_map)
  foreach(source_folder ${source_folders})
    get_filename_component(scripts_folder_name ${source_folder} NAME)
    list(APPEND path_map "${source_folder}/=${scripts_folder_name}/")
  endforeach()
  list(JOIN path_map "," path_map)
  add_custom_command(OUTPUT ${ARG_ASSEMBLY} ${ARG_ASSEMBLY}.mdb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${MONO_CSHARP_COMPILER} -nologo -debug -warnaserror+ -pathmap:${path_map} -target:library -r:${engine}
            -out:${ARG_ASSEMBLY} ${ARG_SOURCES}
    DEPENDS ${engine} ${ARG_SOURCES}
    COMMENT "Compiling the game scripts ${ARG_ASSEMBLY}"
    VERBATIM)
  add_custom_target(${ARG_NAME} ALL DEPENDS ${ARG_ASSEMBLY})
  add_dependencies(${ARG_NAME} ManagedAssemblies)
endfunction()
