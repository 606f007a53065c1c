# The engine's libraries in layers, from the bottom. A library calls only libraries of its
# own layer and those below; where a lower library needs something of a higher one, the
# higher one registers a hook or a small interface with it at start-up. The build checks
# both the link dependencies (at configure time) and the included headers (cmake/CheckLayers.cmake).
#
# A library named here that has no sources yet is only reserved: its folder's
# CMakeLists.txt declares it, and it is built once files arrive.

set(ENGINE_LAYERS
  Utilities       # logging, lists, allocators, strings
  Math            # vectors, matrices, colours
  Foundation      # threads, geometry, the platform layer and the player's platform services
  Core            # the object model with its serialization
  Device          # graphics devices: they know no cameras, shaders or scripts
  RenderRegistry  # the render manager and the scene registry of renderers
  Services        # textures, shaders, meshes, animation, physics, audio, input, GUI, engine services
  Cameras         # cameras, lights, render settings and the render loop
  Renderers       # mesh filters and the renderers derived from Renderer
  Scripts         # the script runtime
  Player          # start-up, scenes, the player loop and clean-up
  Bindings        # the internal calls scripts reach the engine through
  Shell           # the player shell and its executable
)

set(ENGINE_LAYER_Utilities Utilities)
set(ENGINE_LAYER_Math Math)
set(ENGINE_LAYER_Foundation Threads Geometry PlatformWin WinPlayerPlatform)
set(ENGINE_LAYER_Core BaseClasses Serialize)
set(ENGINE_LAYER_Device GfxDevice GfxDeviceNull GfxDeviceGL GfxDeviceD3D9 PlatformWinGL)
set(ENGINE_LAYER_RenderRegistry RenderRegistry)
set(ENGINE_LAYER_Services
  Graphics Vexil Shaders Mesh Animation Dynamics DynamicsBullet Audio AudioOpenAL Video Input Gui MiscServices MiscPlayer CaptureScreenshot Terrain)
set(ENGINE_LAYER_Cameras Camera)
set(ENGINE_LAYER_Renderers MeshRenderers)
set(ENGINE_LAYER_Scripts Mono)
set(ENGINE_LAYER_Player Misc)
set(ENGINE_LAYER_Bindings ScriptBindings)
set(ENGINE_LAYER_Shell WinPlayer ScreenSelector ScreenSelectorGtk PlayerShell)

# engine_layer_of(<library> <out-rank>): the library's position in ENGINE_LAYERS, or a
# configure error when the table does not name it.
function(engine_layer_of library out)
  set(rank 0)
  foreach(layer ${ENGINE_LAYERS})
    if(library IN_LIST ENGINE_LAYER_${layer})
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  message(FATAL_ERROR "Library ${library} has no layer: add it to cmake/EngineLayers.cmake")
endfunction()

# engine_layer_member(<library> FOLDER <folder> [FILES <stems...>])
# Records which files of the source tree belong to a library, for the include check. With
# FILES, the library holds the files of the folder with those names (any extension);
# without, every file of the folder that no other library of it names.
function(engine_layer_member library)
  cmake_parse_arguments(ARG "" "FOLDER" "FILES" ${ARGN})
  engine_layer_of(${library} rank)
  if(ARG_FILES)
    string(REPLACE ";" "," stems "${ARG_FILES}")
  else()
    set(stems "*")
  endif()
  set_property(GLOBAL APPEND PROPERTY ENGINE_LAYER_TABLE "${library}|${rank}|${ARG_FOLDER}|${stems}")
endfunction()

# engine_check_link_layers(): run once every library is declared. A link dependency on a
# library of a higher layer is a configure error.
function(engine_check_link_layers)
  get_property(table GLOBAL PROPERTY ENGINE_LAYER_TABLE)
  set(errors "")
  foreach(entry ${table})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 library)
    list(GET fields 1 rank)
    if(NOT TARGET ${library})
      continue()
    endif()
    # A shared library hands some of its dependencies on only (INTERFACE): check those too.
    get_target_property(deps ${library} LINK_LIBRARIES)
    get_target_property(handedOn ${library} INTERFACE_LINK_LIBRARIES)
    if(handedOn)
      list(APPEND deps ${handedOn})
    endif()
    list(REMOVE_ITEM deps deps-NOTFOUND)
    if(NOT deps)
      continue()
    endif()
    foreach(dep ${deps})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      set(depRank "")
      foreach(other ${table})
        string(REPLACE "|" ";" otherFields "${other}")
        list(GET otherFields 0 otherLibrary)
        if(otherLibrary STREQUAL dep)
          list(GET otherFields 1 depRank)
        endif()
      endforeach()
      if(NOT depRank STREQUAL "" AND depRank GREATER rank)
        list(GET ENGINE_LAYERS ${rank} layer)
        list(GET ENGINE_LAYERS ${depRank} depLayer)
        string(APPEND errors "  ${library} (${layer}) links ${dep} (${depLayer})\n")
      endif()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Libraries link libraries of a higher layer:\n${errors}")
  endif()
endfunction()

# engine_add_layer_check(): the build step that fails when a library's file includes a
# header of a library above it. Runs again whenever a library's file changes.
function(engine_add_layer_check)
  get_property(table GLOBAL PROPERTY ENGINE_LAYER_TABLE)
  set(tableFile ${CMAKE_BINARY_DIR}/EngineLayerTable.txt)
  set(content "")
  foreach(entry ${table})
    string(APPEND content "${entry}\n")
  endforeach()
  file(GENERATE OUTPUT ${tableFile} CONTENT "${content}")

  set(watched "")
  foreach(entry ${table})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 2 folder)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND watched ${files})
  endforeach()
  list(REMOVE_DUPLICATES watched)

  set(stamp ${CMAKE_BINARY_DIR}/EngineLayerCheck.stamp)
  string(REPLACE ";" "," layerNames "${ENGINE_LAYERS}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${CMAKE_SOURCE_DIR} -D TABLE=${tableFile}
            "-D LAYERS=${layerNames}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${watched} ${tableFile} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that libraries include only their own layer and those below"
    VERBATIM)
  add_custom_target(LayerCheck ALL DEPENDS ${stamp})
endfunction()
