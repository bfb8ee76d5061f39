# The Windows test host: drives the 64-bit DLL through its exports under
# wine64, with GoogleTest built from Debian's sources for this target.

set(METER_WINE /usr/lib/wine/wine64 CACHE FILEPATH "wine64 loader")
set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  ${METER_WINE})

set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_executable(wine_host_test tests/windows/wine_host_test.cc)
target_link_libraries(wine_host_test PRIVATE meter_core gtest_main)
target_link_options(wine_host_test PRIVATE -static -static-libgcc -static-libstdc++)
add_dependencies(wine_host_test meter_plugin)
add_test(NAME wine_host_test COMMAND wine_host_test)
set_tests_properties(wine_host_test PROPERTIES TIMEOUT 600)

# meterctl replay through the real DLL and through the core, under wine64.
if(TARGET meterctl)
  add_test(NAME replay_dll_matches_core
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/replay_parity.sh ${CMAKE_BINARY_DIR}/replay
            $<TARGET_FILE:meterctl> $<TARGET_FILE:meter_plugin> ${CMAKE_SOURCE_DIR}/examples
            ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
