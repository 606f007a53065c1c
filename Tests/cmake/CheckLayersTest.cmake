# cmake -D SOURCE_DIR=<tree> -D WORK_DIR=<folder> -P CheckLayersTest.cmake
#
# Runs the layer check over small fixtures, each a table of libraries over folders of
# Tests/cmake/LayerFixture.

set(fixture Tests/cmake/LayerFixture)

# run_check(<layers> <table>): runs the check; sets result and output.
function(run_check layers table)
  file(WRITE ${WORK_DIR}/table.txt "${table}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${SOURCE_DIR} -D TABLE=${WORK_DIR}/table.txt -D LAYERS=${layers}
            -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(result ${result} PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

# expect_failure(<what>) and expect_pass(<what>): the last check's result.
function(expect_failure what)
  if(result EQUAL 0)
    message(FATAL_ERROR "${what} passed the check:\n${output}")
  endif()
endfunction()
function(expect_pass what)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed the check:\n${output}")
  endif()
endfunction()

# expect_report(<text> <yes|no>): the last report names the text, or does not.
function(expect_report text wanted)
  string(FIND "${output}" "${text}" at)
  if(wanted AND at EQUAL -1)
    message(FATAL_ERROR "The report does not say \"${text}\":\n${output}")
  elseif(NOT wanted AND NOT at EQUAL -1)
    message(FATAL_ERROR "The report says \"${text}\":\n${output}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})

# Upward includes and links. Low (layer 0) includes a header of High (layer 1) in every form:
# quoted from the top, quoted relative to itself, in angle brackets, from a subfolder of its
# own (as the transfer functions are Serialize's) and from a generated file found in another
# root; it links High too. High includes Low and Upper; the folder Split holds Upper (layer 2)
# and its subfolder Lower a library of its own (layer 0), so Lower's include of Upper is
# upward too.
set(trees "tree|${fixture}/Low\ntree|${fixture}/High\ntree|${fixture}/Split\n")
run_check("Bottom,Middle,Top"
          "${trees}root|${SOURCE_DIR}/${fixture}/BuildRoot\nlibrary|LowLib|0|${fixture}/Low\nlibrary|HighLib|1|${fixture}/High\nlibrary|LowerLib|0|${fixture}/Split/Lower\nlibrary|UpperLib|2|${fixture}/Split\nlink|LowLib|HighLib\nlink|HighLib|SDL2::SDL2\n")
expect_failure("Upward includes")
set(toHigh "${fixture}/High/High.h: library LowLib (layer Bottom) must not call library HighLib (layer Middle)")
expect_report("${fixture}/Low/Low.cpp includes ${toHigh}" yes)
expect_report("${fixture}/Low/LowRelative.cpp includes ${toHigh}" yes)
expect_report("${fixture}/Low/LowAngle.cpp includes ${toHigh}" yes)
expect_report("${fixture}/Low/Transfer/LowTransfer.cpp includes ${toHigh}" yes)
expect_report("${fixture}/Low/LowGenerated.cpp includes ${toHigh}" yes)
expect_report("library LowLib (layer Bottom) links library HighLib (layer Middle)" yes)
expect_report("${fixture}/Split/Lower/Lower.cpp includes ${fixture}/Split/Upper.h: library LowerLib (layer Bottom) must not call library UpperLib (layer Top)" yes)
expect_report("${fixture}/High/High.cpp includes ${fixture}/Split/Upper.h" yes)
expect_report("High.cpp includes ${fixture}/Low/Low.h: library" no)
expect_report("LowRelative.cpp includes ${fixture}/Low/Low.h: library" no)
expect_report("Unowned.cpp" no)
expect_report("SDL2" no)
expect_report("vector" no)

# The same files in other layers: Low and High share one, the split folder's two go the other
# way round, and the libraries of a layer that include each other may. Every include now goes
# down or stays within a layer.
run_check("Bottom,Middle,Top"
          "${trees}allowed|LowLib|HighLib|PAIRS\nallowed|HighLib|UpperLib|PAIRS\nlibrary|LowLib|1|${fixture}/Low\nlibrary|HighLib|1|${fixture}/High\nlibrary|LowerLib|2|${fixture}/Split/Lower\nlibrary|UpperLib|1|${fixture}/Split\n")
expect_pass("A tree whose includes all go down")

# Sub-layers: First (Middle/First) includes Second, one sub-layer up.
run_check("Bottom,Middle/First,Middle/Second,Top"
          "tree|${fixture}/Ordered\nlibrary|FirstLib|1|${fixture}/Ordered/First\nlibrary|SecondLib|2|${fixture}/Ordered/Second\n")
expect_failure("An include against the sub-layer order")
expect_report("${fixture}/Ordered/First/First.cpp includes ${fixture}/Ordered/Second/Second.h: library FirstLib (layer Middle/First) must not call library SecondLib (layer Middle/Second)" yes)
expect_report("Second.cpp includes ${fixture}/Ordered/First/First.h: library" no)

# Cycles within one layer: Left and Right include each other; Third includes Left.
set(cycle "tree|${fixture}/Cycle\nlibrary|LeftLib|1|${fixture}/Cycle/Left\nlibrary|RightLib|1|${fixture}/Cycle/Right\nlibrary|ThirdLib|1|${fixture}/Cycle/Third\n")
run_check("Bottom,Middle,Top" "${cycle}")
expect_failure("Two libraries that include each other")
expect_report("Libraries call each other in a cycle" yes)
expect_report("LeftLib -> RightLib: ${fixture}/Cycle/Left/Left.cpp includes ${fixture}/Cycle/Right/Right.h" yes)
expect_report("RightLib -> LeftLib: ${fixture}/Cycle/Right/Right.cpp includes ${fixture}/Cycle/Left/Left.h" yes)
expect_report("ThirdLib ->" no)

run_check("Bottom,Middle,Top" "${cycle}allowed|LeftLib|RightLib|PAIRS\n")
expect_pass("A cycle of an allowed pair")

# An allowed pair counts as one library: a cycle through it and a third one is refused,
# links and includes alike.
run_check("Bottom,Middle,Top" "${cycle}allowed|LeftLib|RightLib|PAIRS\nlink|RightLib|ThirdLib\n")
expect_failure("A cycle through an allowed pair")
expect_report("RightLib -> ThirdLib: RightLib links ThirdLib" yes)
expect_report("ThirdLib -> LeftLib: ${fixture}/Cycle/Third/Third.cpp includes ${fixture}/Cycle/Left/Left.h" yes)

# A pair allowed to call each other that no longer does is named, so the allowance goes.
run_check("Bottom,Middle,Top" "${cycle}allowed|LeftLib|RightLib|PAIRS\nallowed|ThirdLib|LeftLib|TEMPORARY\n")
expect_failure("A pair allowed a cycle it no longer forms")
expect_report("ThirdLib and LeftLib (TEMPORARY) no longer call each other" yes)
expect_report("LeftLib and RightLib" no)

# Every folder of sources belongs to a library or is named outside them, and a folder
# outside calls no library.
run_check("Bottom,Middle,Top"
          "tree|${fixture}/High\ntree|${fixture}/Stray\ntree|${fixture}/Outside\noutside|${fixture}/Outside\nlibrary|HighLib|1|${fixture}/High\n")
expect_failure("A folder of no library")
expect_report("belong to no library" yes)
expect_report("  ${fixture}/Stray\n" yes)
expect_report("${fixture}/Outside/Loader.cpp includes ${fixture}/High/High.h: ${fixture}/Outside is outside the libraries and must not call library HighLib (layer Middle)" yes)

# Peers of one layer that must never call each other: Sound includes Body, which the layers
# allow; a rule that Sound never calls Body refuses the include and a link alike, while the
# rule the other way round does not.
set(peers "tree|${fixture}/Peers\nlibrary|SoundLib|1|${fixture}/Peers/Sound\nlibrary|BodyLib|1|${fixture}/Peers/Body\n")
run_check("Bottom,Middle,Top" "${peers}")
expect_pass("Peers of one layer without a rule")
run_check("Bottom,Middle,Top" "${peers}never|BodyLib|SoundLib|ENGINE_NEVER_CALLS\n")
expect_pass("A rule against the call that is not made")
run_check("Bottom,Middle,Top" "${peers}never|SoundLib|BodyLib|ENGINE_NEVER_CALLS\n")
expect_failure("A sideways include between peers that never call each other")
expect_report("Libraries call a library they must never call" yes)
expect_report("${fixture}/Peers/Sound/Sound.cpp includes ${fixture}/Peers/Body/Body.h: library SoundLib must never call library BodyLib (ENGINE_NEVER_CALLS)" yes)
run_check("Bottom,Middle,Top" "library|SoundLib|1|${fixture}/Peers/Sound\nlibrary|BodyLib|1|${fixture}/Peers/Body\nlink|SoundLib|BodyLib\nnever|SoundLib|BodyLib|ENGINE_NEVER_CALLS\n")
expect_failure("A link between peers that never call each other")
expect_report("SoundLib links BodyLib: library SoundLib must never call library BodyLib (ENGINE_NEVER_CALLS)" yes)
# A rule naming a library the table does not hold is stale.
run_check("Bottom,Middle,Top" "${peers}never|SoundLib|GoneLib|ENGINE_NEVER_CALLS\n")
expect_failure("A rule naming no library")
expect_report("SoundLib and GoneLib (ENGINE_NEVER_CALLS): no such library" yes)

# Folders show layers: a library's folder inside the folder of a higher layer's library is
# refused, though every include goes down; a higher library inside a lower one's folder (a
# backend beside its interface) is not. Sound and Body (layer Bottom) lie in Peers.
run_check("Bottom,Middle,Top" "${peers}library|PeersLib|2|${fixture}/Peers\n")
expect_failure("A library inside the folder of a higher layer's library")
expect_report("A library's folder lies inside the folder of a library of a higher layer" yes)
expect_report("${fixture}/Peers/Sound (library SoundLib, layer Middle) lies inside ${fixture}/Peers (library PeersLib, layer Top)" yes)
expect_report("${fixture}/Peers/Body (library BodyLib, layer Middle) lies inside ${fixture}/Peers (library PeersLib, layer Top)" yes)
expect_report("must not call" no)
run_check("Bottom,Middle,Top" "${peers}library|PeersLib|1|${fixture}/Peers\n")
expect_pass("Libraries inside the folder of a library of their own layer")
run_check("Bottom,Middle,Top" "${peers}library|PeersLib|0|${fixture}/Peers\n")
expect_pass("Libraries inside the folder of a lower layer's library")
