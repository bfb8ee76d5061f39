# Configures (once) and builds the dial page's WebAssembly core in BINARY_DIR
# with cmake/wasm32-wasi.cmake. Run as a script:
#   cmake -DSOURCE_DIR=ROOT -DBINARY_DIR=DIR -DWERROR=ON|OFF -P THIS_FILE
# Every build tree of the source tree calls it for the one shared folder, so
# a lock keeps two builds running at once from building it together: the
# second waits, however long the first takes on a busy machine (the lock
# goes with the process that holds it).

file(MAKE_DIRECTORY "${BINARY_DIR}")
file(LOCK "${BINARY_DIR}.lock")
if(NOT EXISTS "${BINARY_DIR}/CMakeCache.txt")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BINARY_DIR}"
            "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/wasm32-wasi.cmake"
            -DCMAKE_BUILD_TYPE=Release "-DMETER_WERROR=${WERROR}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${BINARY_DIR}/CMakeCache.txt")
    message(FATAL_ERROR "configuring the WebAssembly core failed")
  endif()
endif()
# Not part of the calling make's job server: a build of its own.
set(ENV{MAKEFLAGS} "")
set(ENV{MAKELEVEL} "")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --parallel RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the WebAssembly core failed")
endif()
