# The Windows test host: drives the 64-bit DLL through its exports under
# wine64, with GoogleTest built from Debian's sources for this target.

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine.sh ${CMAKE_BINARY_DIR}/wineprefix)
set(METER_DLL32 "" CACHE FILEPATH
  "The 32-bit meter.dll, for meterctl.exe's message about a DLL of the other bitness (the win32 preset's)")

set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Every *_test.cc of tests/windows/ (found, not listed).
file(GLOB wine_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*_test.cc)
add_executable(wine_host_test ${wine_test_sources})
target_link_libraries(wine_host_test PRIVATE meter_core gtest_main)
include(cmake/test_cases.cmake)
meter_test_cases(wine_host_test)
target_link_options(wine_host_test PRIVATE ${METER_STATIC_RUNTIME_LINK_OPTIONS})
add_dependencies(wine_host_test meter_plugin)

# Wine takes the system code page from the locale's name (C.UTF-8 gives
# 1252, ja_JP.UTF-8 gives 932), but it keeps file names beyond ASCII only
# under a UTF-8 locale that the C library actually has. C.UTF-8 is built in;
# the Japanese one is compiled into the build tree from the sources in
# Debian's locales package, so nothing is set up system-wide.
find_program(METER_LOCALEDEF localedef REQUIRED)
set(METER_LOCALES ${CMAKE_BINARY_DIR}/locale)
add_custom_command(OUTPUT ${METER_LOCALES}/ja_JP.UTF-8/LC_CTYPE
  COMMAND ${CMAKE_COMMAND} -E make_directory ${METER_LOCALES}
  COMMAND ${METER_LOCALEDEF} -i ja_JP -f UTF-8 ${METER_LOCALES}/ja_JP.UTF-8
  COMMENT "Compiling the ja_JP.UTF-8 locale for the code page 932 run"
  VERBATIM)
add_custom_target(wine_test_locales ALL DEPENDS ${METER_LOCALES}/ja_JP.UTF-8/LC_CTYPE)
add_dependencies(wine_host_test wine_test_locales)

# The same tests under each code page. Each run names the code page it is
# for, and the test program checks that wine took it. The two runs share one
# wine prefix and so one clipboard: they never run at the same time.
add_test(NAME wine_host_test COMMAND wine_host_test)
set_tests_properties(wine_host_test PROPERTIES TIMEOUT 600 RESOURCE_LOCK wine_clipboard
  ENVIRONMENT "LC_ALL=C.UTF-8;METER_EXPECTED_ACP=1252")
add_test(NAME wine_host_test_cp932 COMMAND wine_host_test)
set_tests_properties(wine_host_test_cp932 PROPERTIES TIMEOUT 600 RESOURCE_LOCK wine_clipboard
  ENVIRONMENT "LOCPATH=${METER_LOCALES};LC_ALL=ja_JP.UTF-8;METER_EXPECTED_ACP=932")

# meterctl.exe under wine64: replay through the real DLL and through the core
# alike, and what only Windows decides (the profile service, the DLL that is
# loaded, folder names outside the code page). The 32-bit DLL, for the
# bitness message, is METER_DLL32, which the win64 preset takes from the
# win32 preset's build.
if(TARGET meterctl)
  add_test(NAME replay_dll_matches_core
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/replay_parity.sh ${CMAKE_BINARY_DIR}/replay
            $<TARGET_FILE:meterctl> $<TARGET_FILE:meter_plugin> ${CMAKE_SOURCE_DIR}/examples
            ${CMAKE_CROSSCOMPILING_EMULATOR})
  add_test(NAME meterctl_exe_on_windows
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/meterctl_exe.sh ${CMAKE_BINARY_DIR}/meterctl_exe
            $<TARGET_FILE:meterctl> $<TARGET_FILE:meter_plugin> "${METER_DLL32}"
            ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(replay_dll_matches_core meterctl_exe_on_windows PROPERTIES
    RESOURCE_LOCK wine_clipboard ENVIRONMENT "LC_ALL=C.UTF-8")
endif()
