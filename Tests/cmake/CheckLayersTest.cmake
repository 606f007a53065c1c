# cmake -D SOURCE_DIR=<tree> -D WORK_DIR=<folder> -P CheckLayersTest.cmake
#
# Runs the layer check over a small fixture: Low (layer 0) includes a header of High
# (layer 1); High includes Low and Upper; the folder Split holds Lower (layer 0, by name)
# and everything else (layer 2), so Lower's include of Upper is upward too.

set(fixture Tests/cmake/LayerFixture)
set(LAYERS "Bottom,Middle,Top")

function(run_check table out_result out_output)
  file(WRITE ${WORK_DIR}/table.txt "${table}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${SOURCE_DIR} -D TABLE=${WORK_DIR}/table.txt -D LAYERS=${LAYERS}
            -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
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

run_check("LowLib|0|${fixture}/Low|*\nHighLib|1|${fixture}/High|*\nLowerLib|0|${fixture}/Split|Lower\nUpperLib|2|${fixture}/Split|*\n"
          result output)
if(result EQUAL 0)
  message(FATAL_ERROR "Upward includes passed the check:\n${output}")
endif()
expect_report("${fixture}/Low/Low.cpp includes ${fixture}/High/High.h: library LowLib (layer Bottom) must not call library HighLib (layer Middle)" yes)
expect_report("${fixture}/Split/Lower.cpp includes ${fixture}/Split/Upper.h: library LowerLib (layer Bottom) must not call library UpperLib (layer Top)" yes)
expect_report("${fixture}/High/High.cpp includes ${fixture}/Split/Upper.h" yes)
expect_report("High.cpp includes ${fixture}/Low/Low.h" no)
expect_report("Unowned.cpp" no)

# The same files in other layers: Low and High share one, the split folder's two go the
# other way round, and Unowned belongs to no library. Every include now goes down or stays
# within a layer.
run_check("LowLib|1|${fixture}/Low|*\nHighLib|1|${fixture}/High|*\nLowerLib|2|${fixture}/Split|Lower\nUpperLib|1|${fixture}/Split|Upper\n"
          result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "A tree whose includes all go down failed the check:\n${output}")
endif()
