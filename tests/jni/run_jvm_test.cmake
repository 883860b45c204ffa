# Runs the JVM test once: a fresh writable directory, -Xcheck:jni, no performance-data
# file in /tmp (-XX:-UsePerfData), and failure on a
# non-zero exit or on any "WARNING" the JVM prints (JNI misuse, leaked local references).
file(REMOVE_RECURSE "${DATA_DIR}")
file(MAKE_DIRECTORY "${DATA_DIR}")
string(REPLACE "|" ";" roots "${ASSET_ROOTS}")
execute_process(
  COMMAND "${JAVA}" -Xcheck:jni -XX:-UsePerfData -cp "${CLASSES}" org.salon.test.JniBridgeTest
          "${LIB}" "${MODE}" "${DATA_DIR}" "${TRACKING_ID}" ${roots}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
message("${out}")
message("${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the JVM test failed (exit ${rc})")
endif()
string(FIND "${out}${err}" "WARNING" warning)
if(NOT warning EQUAL -1)
  message(FATAL_ERROR "the JVM printed a warning under -Xcheck:jni")
endif()
