# The dial page's files for meterctl: the WebAssembly core built from this
# same source tree with cmake/wasm32-wasi.cmake (the host's clang, whatever
# compiler builds meterctl), and the static library meterctl_dial_assets
# that defines tools/meterctl/dial_assets.h from the page's files and that
# module. Included by tools/meterctl/CMakeLists.txt in every build of meterctl.

include(ExternalProject)

set(METER_DIAL_DIR ${PROJECT_SOURCE_DIR}/tools/meterctl/dial)
set(METER_DIAL_CORE_DIR ${CMAKE_BINARY_DIR}/dial-core)
set(METER_DIAL_CORE ${METER_DIAL_CORE_DIR}/dial_core.wasm)

# Built every time, so that a change to the meter's sources reaches the
# module; the sub-build relinks only when something changed.
ExternalProject_Add(dial_core_wasm
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${METER_DIAL_CORE_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake
             -DCMAKE_BUILD_TYPE=Release -DMETER_WERROR=${METER_WERROR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${METER_DIAL_CORE})

add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/dial_assets.cc
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/dial_assets.cc
          -DPAGE=${METER_DIAL_DIR}/page.html -DSCRIPT=${METER_DIAL_DIR}/dial.js -DSTYLE=${METER_DIAL_DIR}/dial.css
          -DCORE=${METER_DIAL_CORE} -P ${PROJECT_SOURCE_DIR}/cmake/dial_assets_source.cmake
  DEPENDS ${METER_DIAL_DIR}/page.html ${METER_DIAL_DIR}/dial.js ${METER_DIAL_DIR}/dial.css ${METER_DIAL_CORE}
          ${PROJECT_SOURCE_DIR}/cmake/dial_assets_source.cmake
  COMMENT "Embedding the dial page and its WebAssembly core"
  VERBATIM)

add_library(meterctl_dial_assets STATIC ${CMAKE_CURRENT_BINARY_DIR}/dial_assets.cc)
add_dependencies(meterctl_dial_assets dial_core_wasm)
target_include_directories(meterctl_dial_assets PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(meterctl_dial_assets PRIVATE meter_options)
# The files are long string literals, which GCC and Clang take at any length.
target_compile_options(meterctl_dial_assets PRIVATE -Wno-overlength-strings)
