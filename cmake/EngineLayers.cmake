# The engine's libraries in layers, from the bottom. A library calls only libraries of its
# own layer and those below; where a lower library needs something of a higher one, the
# higher one registers a hook or a small interface with it at start-up. Libraries never
# call each other in a cycle, within a layer either. The check (cmake/CheckLayers.cmake)
# reads the link dependencies and every include of every engine source folder; it runs
# when the tree is configured and again whenever a source file changes.
#
# A library named here that has no sources yet is only reserved: its folder's
# CMakeLists.txt declares it, and it is built once files arrive.

set(ENGINE_LAYERS
  Utilities       # logging, lists, allocators, strings
  Math            # vectors, matrices, colours
  Foundation      # threads, geometry, the skinning kernels, the platform layer and the player's platform services,
                  # the Direct3D 9 interface's types and the reference rasteriser
  Core            # the object model with its serialization
  Device          # graphics devices: they know no cameras, shaders or scripts
  RenderRegistry  # the render manager and the scene registry of renderers
  Services        # textures, shaders, meshes, animation, physics, audio, input, GUI, engine services
  Cameras         # cameras, lights, render settings and the render loop
  Renderers       # mesh filters and the renderers derived from Renderer
  Terrain         # terrain data, heights and their physics, patches queued on cameras; it reads prefabs' filters and renderers
  Scripts         # the script runtime
  Player          # start-up, scenes, the player loop and clean-up
  Bindings        # the internal calls scripts reach the engine through
  Shell           # the player shell and its executable
)

set(ENGINE_LAYER_Utilities Utilities)
set(ENGINE_LAYER_Math Math)
set(ENGINE_LAYER_Foundation Threads Geometry PlatformWin WinPlayerPlatform Skinning D3D9Api ReferenceRasterizer)
set(ENGINE_LAYER_Core BaseClasses Serialize)
set(ENGINE_LAYER_Device GfxDevice GfxDeviceNull GfxDeviceGL GfxDeviceD3D9 PlatformWinGL PlatformWinD3D9)
set(ENGINE_LAYER_RenderRegistry RenderRegistry)
# Services hold many libraries, so they sit in ordered sub-layers of their own, from the
# bottom; a library calls its own sub-layer and those below. A new service library takes
# the place its includes give it.
set(ENGINE_SUBLAYERS_Services
  Events          # the GUI manager's event queue
  Input           # time and input
  Behaviours      # behaviours, delayed calls, build settings, notifications
  Assets          # images and textures; the mesh asset
  ShaderLanguage  # the shader language
  Loading         # loading, settings, resources, text assets, the screen; screenshots
  WebStreams      # web-data streams and their decoders
  Downloads       # URL downloads
  Shaders         # shaders and materials
  Fonts           # fonts, UTF-8 to UTF-16 and text layout
  Animation       # animation curves, clips and playback
  Audio           # the audio kit interface, clips, sources and listeners
  AudioKit        # the audio kit on OpenAL Soft
  Physics         # the physics kit interface and the physics components; bodies move the sound sources on them
  PhysicsKit      # the physics kit on Bullet
  Video           # movie textures
)
set(ENGINE_LAYER_Services_Events Gui)
set(ENGINE_LAYER_Services_Input Input)
set(ENGINE_LAYER_Services_Behaviours Behaviours)
set(ENGINE_LAYER_Services_Assets Graphics Mesh)
set(ENGINE_LAYER_Services_ShaderLanguage Vexil)
set(ENGINE_LAYER_Services_Loading Loading CaptureScreenshot)
set(ENGINE_LAYER_Services_WebStreams WebStream)
set(ENGINE_LAYER_Services_Downloads WWW)
set(ENGINE_LAYER_Services_Shaders Shaders)
set(ENGINE_LAYER_Services_Fonts Font)
set(ENGINE_LAYER_Services_Animation Animation)
set(ENGINE_LAYER_Services_Physics Dynamics)
set(ENGINE_LAYER_Services_PhysicsKit DynamicsBullet)
set(ENGINE_LAYER_Services_Audio Audio)
set(ENGINE_LAYER_Services_AudioKit AudioOpenAL)
set(ENGINE_LAYER_Services_Video Video)
set(ENGINE_LAYER_Cameras Camera)
set(ENGINE_LAYER_Renderers MeshRenderers TextMesh GuiRendering RenderLayers Particles LineRenderers Deformation)
set(ENGINE_LAYER_Terrain Terrain)
# The script runtime, then the multiplayer code that calls scripts, bodies and animations
# (the runtime reaches it only through a hook), then the peer backend under it.
set(ENGINE_SUBLAYERS_Scripts
  Runtime         # the script runtime
  Multiplayer     # bit streams, view IDs, network views, the network manager, the peer interface
  NetworkKit      # the peer on ENet and libcrypto
)
set(ENGINE_LAYER_Scripts_Runtime Mono)
set(ENGINE_LAYER_Scripts_Multiplayer Network)
set(ENGINE_LAYER_Scripts_NetworkKit NetworkENet)
set(ENGINE_LAYER_Player PlayerLoop)
set(ENGINE_LAYER_Bindings ScriptBindings)
set(ENGINE_LAYER_Shell WinPlayer ScreenSelector ScreenSelectorGtk PlayerShell)

# Pairs of libraries that may call each other, as "A:B". An object transfers itself through
# the transfer functions (BaseClasses calls Serialize), and reading a file creates, names
# and finds objects (Serialize calls BaseClasses): the object model and its serialization
# are one layer and cannot be told apart by their calls.
set(ENGINE_LIBRARY_CYCLES_ALLOWED BaseClasses:Serialize)

# Pairs "A:B" where library A never calls library B, by a link or an include, though the
# layers would let it. Sound, lens flares and mesh filters reach bodies, colliders and mesh
# emitters only through the hooks physics and particles install at start-up, so the order
# of these peers stays a matter of intent. The script runtime knows no cameras: the bindings
# install the cameras' terrain culling through scripts.
set(ENGINE_NEVER_CALLS
  Audio:Dynamics          # a source on a body hears its velocity through a hook
  AudioOpenAL:Dynamics
  Camera:Dynamics         # flares fade behind colliders through the scene's ray test
  MeshRenderers:Particles # a mesh filter hands its mesh to a mesh emitter through a hook
  Mono:Camera             # cameras cull the scripts' terrains through a hook the bindings install
)

# Where the engine's sources are. Every folder under these with sources belongs to a library
# (a library's folder holds its subfolders that no other library claims) or is named below.
set(ENGINE_SOURCE_TREES Runtime PlatformDependent External)
# Folders of engine sources outside the libraries: they include no library's header (the
# libraries may include theirs). Each is named alone; its subfolders are not covered.
set(ENGINE_FOLDERS_OUTSIDE_LAYERS
  PlatformDependent/Linux                    # the on-demand library loader of the player binaries
  PlatformDependent/Linux/SdlOnDemand        # compiled into each player binary
  PlatformDependent/Linux/GtkOnDemand        # compiled into each player binary
  PlatformDependent/Linux/MonoShim           # a library Mono loads at run time; its records are shared
  PlatformDependent/WinPlayer/CrashNotifier  # a program of its own
)

# The layers bottom to top as the check names them: a layer, or a layer's sub-layer as
# "<layer>/<sub-layer>". A library's rank is its position in this list.
set(ENGINE_LAYER_NAMES "")
foreach(layer ${ENGINE_LAYERS})
  if(DEFINED ENGINE_SUBLAYERS_${layer})
    foreach(sublayer ${ENGINE_SUBLAYERS_${layer}})
      list(APPEND ENGINE_LAYER_NAMES ${layer}/${sublayer})
      set(ENGINE_LAYER_MEMBERS_${layer}/${sublayer} ${ENGINE_LAYER_${layer}_${sublayer}})
    endforeach()
  else()
    list(APPEND ENGINE_LAYER_NAMES ${layer})
    set(ENGINE_LAYER_MEMBERS_${layer} ${ENGINE_LAYER_${layer}})
  endif()
endforeach()

# engine_layer_of(<library> <out-rank>): the library's position in ENGINE_LAYER_NAMES, or a
# configure error when the table does not name it.
function(engine_layer_of library out)
  set(rank 0)
  foreach(name ${ENGINE_LAYER_NAMES})
    if(library IN_LIST ENGINE_LAYER_MEMBERS_${name})
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  message(FATAL_ERROR "Library ${library} has no layer: add it to cmake/EngineLayers.cmake")
endfunction()

# engine_layer_member(<library> FOLDER <folder>)
# Records the library's folder for the check: the library holds every file of the folder
# and of its subfolders that hold no library of their own.
function(engine_layer_member library)
  cmake_parse_arguments(ARG "" "FOLDER" "" ${ARGN})
  engine_layer_of(${library} rank)
  set_property(GLOBAL APPEND PROPERTY ENGINE_LAYER_TABLE "library|${library}|${rank}|${ARG_FOLDER}")
endfunction()

# engine_check_layers(): run once every library is declared. Writes the table the check
# reads (the libraries with their layers and folders, their links, the allowed cycles, the
# source trees and the folders of generated sources), runs the check, and adds the build
# step that runs it again when a source file changes. A library that links or includes a
# library of a higher layer or one it must never call, a cycle between libraries and a
# source folder of no library fail configure or the build.
function(engine_check_layers)
  get_property(libraries GLOBAL PROPERTY ENGINE_LAYER_TABLE)
  set(content "")
  foreach(tree ${ENGINE_SOURCE_TREES})
    string(APPEND content "tree|${tree}\n")
  endforeach()
  foreach(folder ${ENGINE_FOLDERS_OUTSIDE_LAYERS})
    string(APPEND content "outside|${folder}\n")
  endforeach()
  foreach(list ENGINE_LIBRARY_CYCLES_ALLOWED)
    foreach(pair ${${list}})
      string(REPLACE ":" "|" pair "${pair}")
      string(APPEND content "allowed|${pair}|${list}\n")
    endforeach()
  endforeach()
  foreach(rule ${ENGINE_NEVER_CALLS})
    string(REPLACE ":" "|" rule "${rule}")
    string(APPEND content "never|${rule}|ENGINE_NEVER_CALLS\n")
  endforeach()

  set(generated "")
  set(roots "")
  foreach(entry ${libraries})
    string(APPEND content "${entry}\n")
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 1 library)
    if(NOT TARGET ${library})
      continue()
    endif()
    # A shared library hands some of its dependencies on only (INTERFACE): those count too.
    get_target_property(deps ${library} LINK_LIBRARIES)
    get_target_property(handedOn ${library} INTERFACE_LINK_LIBRARIES)
    list(APPEND deps ${handedOn})
    list(FILTER deps EXCLUDE REGEX "-NOTFOUND$")
    list(TRANSFORM deps REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
    list(REMOVE_DUPLICATES deps)
    foreach(dep ${deps})
      string(APPEND content "link|${library}|${dep}\n")
    endforeach()
    # Sources the build writes (the generated bindings) are read too, from the include
    # folder they are found through.
    get_target_property(sources ${library} SOURCES)
    list(FILTER sources INCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
    list(APPEND generated ${sources})
    get_target_property(includes ${library} INCLUDE_DIRECTORIES)
    list(FILTER includes INCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
    list(APPEND roots ${includes})
  endforeach()
  list(REMOVE_DUPLICATES roots)
  foreach(root ${roots})
    string(APPEND content "root|${root}\n")
  endforeach()

  # The folder of each library with its layer, bottom layer first, as the architecture page
  # shows them: a test compares the page with this listing, so the page cannot drift.
  set(listing "")
  set(rank 0)
  foreach(name ${ENGINE_LAYER_NAMES})
    foreach(entry ${libraries})
      string(REPLACE "|" ";" fields "${entry}")
      list(GET fields 1 library)
      list(GET fields 2 libraryRank)
      list(GET fields 3 folder)
      if(libraryRank EQUAL rank)
        string(APPEND listing "| `${folder}` | ${library} (${name}) |\n")
      endif()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/EngineLayerListing.md.new "${listing}")
  configure_file(${CMAKE_BINARY_DIR}/EngineLayerListing.md.new ${CMAKE_BINARY_DIR}/EngineLayerListing.md COPYONLY)

  # Rewritten only when it changes, so the build step does not run again for nothing.
  set(tableFile ${CMAKE_BINARY_DIR}/EngineLayerTable.txt)
  file(WRITE ${tableFile}.new "${content}")
  configure_file(${tableFile}.new ${tableFile} COPYONLY)

  string(REPLACE ";" "," layerNames "${ENGINE_LAYER_NAMES}")
  set(check ${CMAKE_COMMAND} -D SOURCE_DIR=${CMAKE_SOURCE_DIR} -D TABLE=${tableFile}
            "-D LAYERS=${layerNames}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${output}")
  endif()

  set(globs "")
  foreach(tree ${ENGINE_SOURCE_TREES})
    foreach(extension h cpp c)
      list(APPEND globs ${CMAKE_SOURCE_DIR}/${tree}/*.${extension})
    endforeach()
  endforeach()
  file(GLOB_RECURSE watched CONFIGURE_DEPENDS ${globs})
  set(stamp ${CMAKE_BINARY_DIR}/EngineLayerCheck.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${check}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${watched} ${generated} ${tableFile} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that libraries call only their own layer and those below, and never in a cycle"
    VERBATIM)
  add_custom_target(LayerCheck ALL DEPENDS ${stamp})
endfunction()
