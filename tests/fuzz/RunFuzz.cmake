# Runs one fuzz target for a few seconds over a fresh copy of its seed corpus, so that the
# inputs it finds stay in the build folder. A crash leaves its input in WORK.
#   cmake -DFUZZER=<program> -DCORPUS=<folder> [-DDICT=<file>] -DWORK=<folder> -DSECONDS=<n> -P RunFuzz.cmake
foreach(var FUZZER CORPUS WORK SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzz.cmake needs -D${var}=")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
file(COPY "${CORPUS}/" DESTINATION "${WORK}/corpus")

set(args -max_total_time=${SECONDS} -timeout=10 -print_final_stats=1 "-artifact_prefix=${WORK}/")
if(DICT)
  list(APPEND args "-dict=${DICT}")
endif()
execute_process(COMMAND "${FUZZER}" ${args} "${WORK}/corpus" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input that broke it is in ${WORK}")
endif()
