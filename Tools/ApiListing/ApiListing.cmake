# api-listing (ApiListing.cs beside this file): the plain-text listing of an assembly's
# public types and their public and protected members, compiled with Mono's C# compiler
# and run by Mono over the built assembly, whose reflection is the truth of what it holds.
include_guard(GLOBAL)
find_program(MONO_RUNTIME_PROGRAM mono REQUIRED)

set(API_LISTING_TOOL ${CMAKE_BINARY_DIR}/Tools/ApiListing/api-listing.exe CACHE INTERNAL "The API listing tool")
add_custom_command(OUTPUT ${API_LISTING_TOOL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/Tools/ApiListing
  COMMAND ${MONO_CSHARP_COMPILER} -nologo -warnaserror+ -target:exe -out:${API_LISTING_TOOL}
          ${CMAKE_CURRENT_LIST_DIR}/ApiListing.cs
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ApiListing.cs
  COMMENT "Compiling the API listing tool"
  VERBATIM)
add_custom_target(ApiListingTool DEPENDS ${API_LISTING_TOOL})

# add_api_listing(TARGET <name> ASSEMBLY <path> OUTPUT <path> [DEPENDS <targets...>])
# Lists the assembly into the output file as part of the default build; DEPENDS names the
# targets that build the assembly.
function(add_api_listing)
  cmake_parse_arguments(ARG "" "TARGET;ASSEMBLY;OUTPUT" "DEPENDS" ${ARGN})
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${MONO_RUNTIME_PROGRAM} ${API_LISTING_TOOL} ${ARG_ASSEMBLY} ${ARG_OUTPUT}
    DEPENDS ${API_LISTING_TOOL} ${ARG_ASSEMBLY}
    COMMENT "Listing the public API of ${ARG_ASSEMBLY}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${ARG_OUTPUT})
  add_dependencies(${ARG_TARGET} ApiListingTool ${ARG_DEPENDS})
endfunction()
