# cmake -D LISTING=<EngineLayerListing.md> -D PAGE=<docs/architecture.md> -P ArchitecturePageTest.cmake
#
# The architecture page's table names every library's folder with the library and its layer
# as the build's listing does (from cmake/EngineLayers.cmake), and names no library the
# listing does not hold: a row of the listing is "| `<folder>` | <library> (<layer>) |", and
# the page's row starts with the same two cells.

cmake_policy(SET CMP0057 NEW)

file(STRINGS ${LISTING} listed)
file(STRINGS ${PAGE} pageLines)
if(NOT listed)
  message(FATAL_ERROR "The listing ${LISTING} is empty")
endif()

set(pageRows "")
foreach(line IN LISTS pageLines)
  # Rows of libraries: a folder cell, then "<library> (<layer>)".
  if(line MATCHES "^\\| `([^`]+)` \\| ([A-Za-z0-9]+ \\([A-Za-z/]+\\)) \\|")
    list(APPEND pageRows "| `${CMAKE_MATCH_1}` | ${CMAKE_MATCH_2} |")
  endif()
endforeach()

set(faults "")
foreach(row IN LISTS listed)
  if(NOT row IN_LIST pageRows)
    string(APPEND faults "missing from the page or named otherwise there: ${row}\n")
  endif()
endforeach()
foreach(row IN LISTS pageRows)
  if(NOT row IN_LIST listed)
    string(APPEND faults "on the page but not in the build's listing: ${row}\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "docs/architecture.md does not match cmake/EngineLayers.cmake:\n${faults}")
endif()
