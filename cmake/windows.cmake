# The plug-in DLL and its checks, for the MinGW-w64 builds.

enable_language(RC)

add_library(meter_plugin SHARED plugin/exports_win32.cc plugin/meter.def plugin/meter.rc)
set_target_properties(meter_plugin PROPERTIES PREFIX "" OUTPUT_NAME meter)
target_link_libraries(meter_plugin PRIVATE meter_core)
# The undecorated names come from the .def file; the stdcall fix-up maps them
# to the decorated 32-bit symbols.
target_link_options(meter_plugin PRIVATE ${METER_STATIC_RUNTIME_LINK_OPTIONS}
  -Wl,--enable-stdcall-fixup ${METER_SHIPPING_LINK_OPTIONS})

enable_testing()
if(TARGET meterctl)
  add_test(NAME shipping_files_check
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_shipping.sh ${CMAKE_OBJDUMP}
            ${CMAKE_CURRENT_SOURCE_DIR}/plugin/version.h $<TARGET_FILE:meter_plugin> $<TARGET_FILE:meterctl>)
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_test(NAME dll_file_check
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_dll32.sh $<TARGET_FILE:meter_plugin>)
  # The DLL's own machine code, driven in an emulated 32-bit Windows process
  # (Debian's Python, which has the emulator's packages).
  add_test(NAME dll_in_emulated_process
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/emu32/run_cases.py $<TARGET_FILE:meter_plugin>)
else()
  include(cmake/wine_tests.cmake)
endif()
