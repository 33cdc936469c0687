# Helpers that keep every folder's CMakeLists short.
#
# nr_library(<target> DIRS <folder>... [LINK <target>...] [PRIVATE_LINK ...])
#   A shared library made of every .cpp directly in the listed folders
#   (tests/ folders are never part of a library).
# nr_tests(<target> DIR <folder> LINK <target>... [WRAPPER <program>])
#   One test executable of every .cpp in <folder>, registered with CTest
#   (with NR_TESTS off only when named in NR_TESTS_SUBSET).
# nr_test_paths(<test> <NAME> <path>...)
#   Build products a test loads or starts, in its environment.
# nr_build_cost(<target> [TESTS])
#   Precompiled headers for a target made without the two helpers above,
#   e.g. a widget test executable with its own main. nr_library and
#   nr_tests call it. Such a target gets its unity batches by passing its
#   sources through _nr_sources(<target> <out var> <sources>...) before
#   add_executable.
#
# Build cost (docs/ci-budget.md): every library and test executable compiles
# the headers its files share once, as a precompiled header; every library
# and every test executable of more than one file compile their sources
# in batches, a new one at once; a file that defines a name another file of its
# target defines too, in an anonymous namespace, is named in NR_UNITY_ALONE
# (cmake/NrUnityAloneLibraries.cmake for library files).

option(NR_PCH "Precompiled headers for libraries and test executables" ON)
option(NR_FUZZ_REPLAY "Replay the fuzz corpora as tests (the optimised test pass leaves them to the sanitizer build)" ON)
option(NR_UNITY "Unity builds for the test executables and the libraries" ON)
option(NR_UNITY_LIBRARIES "Unity builds for every nr_library too (with NR_UNITY)" ON)
# Each test executable's temporary folder lies below this one: by default a
# short folder under TMPDIR named for the build folder (two checkouts may
# test at once), never inside the build folder, so that no test depends on
# how deep the checkout lies (socket paths have 108 bytes, a Firebird attach
# string 255). scripts/test computes the same name.
if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
  set(nr_tmp_base "$ENV{TMPDIR}")
else()
  set(nr_tmp_base /tmp)
endif()
string(MD5 nr_tmp_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${nr_tmp_hash}" 0 10 nr_tmp_hash)
set(NR_TEST_TMP_ROOT "${nr_tmp_base}/nrt-${nr_tmp_hash}" CACHE PATH "Folder of the test executables' temporary folders")
unset(nr_tmp_base)
unset(nr_tmp_hash)
# 6000: a sample of library and test batches compiled in a third less CPU
# than at 2500 (docs/ci-budget.md, eighth round); a one-file change
# recompiles a batch more than twice as long.
set(NR_UNITY_LINES 6000 CACHE STRING "Source lines per unity batch (a batch closes once it reaches them)")
# A tree configured before keeps the old default in its cache; moved on, it
# builds the batches a fresh clone builds and so shares their cache entries.
if(NR_UNITY_LINES EQUAL 2500)
  set_property(CACHE NR_UNITY_LINES PROPERTY VALUE 6000)
endif()
# The optimised build compiles the libraries and programs as shipped (-O2)
# and the test executables' own files at this level: the optimised test
# pass is there to run the shipped code, and at -O1 the test files still go
# through the optimisers (dead-store elimination, scalar replacement) that
# showed the one fault only optimised code had, for a quarter less compile
# time than at -O2. Empty: the test files as the libraries.
set(NR_TEST_CODE_OPT "-O1" CACHE STRING "Optimisation flag of the test executables' own files in a Release build")
# Test executables (not widget ones) whose own files compile as the
# libraries whatever NR_TEST_CODE_OPT says: the optimised test pass of
# scripts/test builds every test over the optimised libraries with the
# test files at -O0, and the foundation's byte-level tests at -O2, where
# the one optimiser fault seen in a test file showed (docs/ci-budget.md).
set(NR_TEST_CODE_SHIPPED "" CACHE STRING "Test executables whose own files compile as the libraries in a Release build")

# The test files' own locals are not checked for use after their scope:
# a gtest assertion's temporaries each get their scope's poisoning at -O0,
# a tenth of a test batch's compile and a quarter of its code
# (docs/ci-budget.md). The libraries, the code the tests are there for,
# keep the check; a test's heap, its stack buffers and the rest of
# AddressSanitizer stay checked. Off: the test files as the libraries.
option(NR_TEST_SANITIZE_LEAN "Test files compile without AddressSanitizer's use-after-scope checks" ON)
set(NR_TEST_SANITIZE_OPTIONS)
if(NR_SANITIZE AND NR_TEST_SANITIZE_LEAN)
  set(NR_TEST_SANITIZE_OPTIONS -fno-sanitize-address-use-after-scope)
endif()

# Headers nearly every test file includes: GoogleTest, GoogleMock, the
# standard headers they pull in and the project's most shared ones. Built
# once for all test executables (nr_test_pch below).
set(NR_TEST_PCH
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <atomic> <chrono> <cstdint> <cstring> <fstream> <functional> <map> <memory> <optional>
    <set> <sstream> <string> <string_view> <thread> <vector>
    <platform/rtl/exceptions.h> <platform/rtl/variant_convert.h>)
# The library files' share: standard headers and the platform types.
set(NR_LIBRARY_PCH
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <thread> <vector>
    <platform/rtl/exceptions.h> <platform/rtl/text.h> <platform/rtl/format.h> <platform/rtl/variant_convert.h>)

# The Qt headers the window files share: added to the library header for
# the Qt libraries and to the test header for the widget test executables,
# which had none of their own (a widget test file parsed GoogleTest, the
# standard and the Qt headers anew, about 6 s of its compile).
set(NR_QT_PCH
    <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel>
    <QLineEdit> <QListWidget> <QPlainTextEdit> <QPushButton> <QTabWidget> <QTableWidget> <QTimer>
    <QVBoxLayout> <QWidget>)

# Test files that compile on their own, outside every batch
# (regular expressions over the path in the source tree): each still
# defines a helper under the same name as another file of its target in an
# anonymous namespace, or includes two headers that cannot meet in one file.
# A new test file that fails with "redefinition of ... {anonymous}::Name"
# in a unity batch, or that scripts/unity-check names, either renames its
# helper, shares it through a header with the file it clashes with, or is
# added here.
set(NR_UNITY_ALONE
    core/base/tests/log_test\\.cpp core/base/tests/system_helpers_test\\.cpp
    core/base/tests/transient_message_test\\.cpp core/base/tests/varint_test\\.cpp
    core/channels/tests/com_port_test\\.cpp core/channels/tests/shared_com_port_test\\.cpp
    core/channels/tests/tcp_channel_test\\.cpp
    core/checksums/tests/gost28147_test\\.cpp core/checksums/tests/rc4_test\\.cpp core/checksums/tests/des_coder_test\\.cpp
    core/checksums/tests/tea_cypher_test\\.cpp
    core/containers/tests/shared_queue_test\\.cpp core/containers/tests/str_hash_test\\.cpp
    core/streams/tests/object_frame_test\\.cpp core/streams/tests/ps_mem_stream_test\\.cpp
    core/streams/tests/stream_wrapper_test\\.cpp core/streams/tests/text_serialization_test\\.cpp
    core/xml/tests/xml_parser_test\\.cpp
    data/firebird/tests/ib_dataset_test\\.cpp data/firebird/tests/ib_fields_test\\.cpp
    data/firebird/tests/ib_event_alerter_test\\.cpp
    data/modules/tests/workstation_front_test\\.cpp
    devices/pumps/tests/pump_controller_local_test\\.cpp devices/pumps/tests/pump_types_test\\.cpp
    station/evview/tests/record_samples\\.cpp
    platform/os/tests/file_stream_test\\.cpp platform/os/tests/socket_test\\.cpp
    # Helpers under a sibling's name with other parameters, which a batch
    # would make overloads of each other (scripts/unity-check).
    core/containers/tests/two_keys_obj_map_test\\.cpp core/streams/tests/report_compressor_test\\.cpp
    station/data/tests/station_services_test\\.cpp platform/rtl/tests/stream_test\\.cpp
    core/values/tests/prop_list_test\\.cpp data/sqlite/tests/sq_server_session_test\\.cpp
    data/events/tests/pump_records_test\\.cpp
    # Helpers under a sibling's name that met it in one batch when batches
    # grew to 6000 lines.
    platform/rtl/tests/text_test\\.cpp core/base/tests/log_file_test\\.cpp
    core/values/tests/variant_stream_test\\.cpp configurator/app/ui/tests/forecourt_pages_test\\.cpp
    station/ui/tests/shop_demo_windows_test\\.cpp
    # Helpers under a sibling's name in the test executables batched once
    # every test executable of more than one file was.
    configurator/app/tests/devices_page_logic_test\\.cpp core/link/tests/nw_link_comm_test\\.cpp
    core/link/tests/nw_link_frame_test\\.cpp core/office/tests/office_link_thread_test\\.cpp
    core/office/tests/office_session_test\\.cpp data/shop/tests/ware_op_logic_test\\.cpp
    data/shop/tests/ware_operations_port_test\\.cpp data/shop/tests/ware_operations_test\\.cpp
    data/shop/ui/tests/ware_pick_form_test\\.cpp data/tradedocs/storage/tests/revaluation_para_doc_test\\.cpp
    devices/pumps/drivers/bachmann/tests/bachmann_frame_test\\.cpp
    devices/pumps/drivers/etalon/tests/etalon_frame_test\\.cpp
    devices/pumps/drivers/extended/nova/tests/nova_frame_test\\.cpp
    devices/pumps/drivers/iskra/tests/iskra_point_test\\.cpp
    devices/pumps/drivers/kienzle/tests/kienzle_er_end_to_end_test\\.cpp
    devices/pumps/drivers/kienzle/tests/kienzle_ts_end_to_end_test\\.cpp
    devices/pumps/drivers/livny/tests/livny_frame_test\\.cpp
    devices/pumps/drivers/logitron/tests/puma_controller_test\\.cpp
    devices/pumps/drivers/schlumberger/tests/shb_frame_test\\.cpp
    devices/pumps/drivers/shtrih/tests/shtrih_frame_test\\.cpp
    devices/pumps/drivers/tokheim/tests/tokheim_premier_test\\.cpp
    devices/pumps/drivers/wdlj86x/tests/wdlj_frame_test\\.cpp drivers/vimo/tests/vimo_mifare_test\\.cpp
    drivers/vimo/tests/vimo_payload_test\\.cpp station/link/tests/link_server_test\\.cpp
    station/link/tests/network_handler_logic_test\\.cpp station/link/tests/pump_controller_remote_test\\.cpp
    station/reports/tests/rud_reports_test\\.cpp station/reports/tests/ware_stat_test\\.cpp
    warehouse/editors/tests/inter_object_test\\.cpp warehouse/editors/tests/receipt_calc_test\\.cpp
    warehouse/shell/tests/drafts_test\\.cpp warehouse/stock/tests/replay_para_docs_test\\.cpp
    warehouse/stock/tests/report_maker_test\\.cpp warehouse/stock/tests/report_periods_test\\.cpp
    warehouse/stock/tests/reposting_test\\.cpp warehouse/stock/tests/sell_journal_logic_test\\.cpp
    warehouse/stock/tests/slice_upkeep_test\\.cpp warehouse/stock/tests/stock_slice_service_test\\.cpp
    warehouse/stock/tests/update_slices_test\\.cpp warehouse/stock/tests/ware_remainder_test\\.cpp
    warehouse/stock/ui/tests/report_param_forms_test\\.cpp configurator/app/tests/magnetic_card_reader_test\\.cpp
    data/shop/tests/waybill_loader_test\\.cpp warehouse/stock/tests/shift_sales_reports_test\\.cpp
    warehouse/stock/tests/slice_maker_test\\.cpp configurator/app/tests/forecourt_pages_logic_test\\.cpp
    warehouse/stock/tests/cashless_reports_test\\.cpp
    warehouse/stock/tests/motion_sequence_test\\.cpp warehouse/stock/tests/relay_times_test\\.cpp
    # Helpers under a sibling's name (or, with other parameters, an overload
    # of it) that met it when the batches were recut around the files that
    # no longer needed a unit of their own.
    configurator/app/tests/station_lists_logic_test\\.cpp configurator/app/tests/station_rules_test\\.cpp
    # A class of outside linkage built on a type of the anonymous namespace:
    # g++ takes it without a warning only in the file it was given to
    # compile (-Wsubobject-linkage), never in a file a batch includes.
    devices/pumps/tests/fueling_point_test\\.cpp devices/pumps/tests/pump_job_test\\.cpp
    # Includes shift_summary_report.h, which cannot meet cumulative_list.h
    # (both define kCannotBuildReport) in one batch.
    station/evview/tests/demo_journal_reports_test\\.cpp)
include(NrUnityAloneLibraries)

# _nr_unity_write(<list> <name> <text>): writes unity/<name>.cpp below the
# build folder and appends it to the caller's <list>.
function(_nr_unity_write list name text)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
  set(${list} ${${list}} ${file} PARENT_SCOPE)
endfunction()

# The unity batches of a target's C++ sources, written below the build
# folder. Each batch includes its files by their path in the source tree
# (found through the include path), never by an absolute path, so that the
# batch file reads the same in every checkout and the compiler cache hits
# across folders.
function(_nr_unity_sources target out)
  set(result)
  set(batch)
  set(lines 0)
  set(index 0)
  foreach(source IN LISTS ARGN)
    if(NOT source MATCHES "\\.cpp$")
      list(APPEND result ${source})
      continue()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
    set(alone FALSE)
    foreach(pattern IN LISTS NR_UNITY_ALONE)
      if(rel MATCHES "^${pattern}$")
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      list(APPEND result ${source})
      continue()
    endif()
    file(STRINGS ${source} text)
    list(LENGTH text count)
    string(APPEND batch "#include \"${rel}\"\n")
    math(EXPR lines "${lines} + ${count}")
    if(lines GREATER_EQUAL NR_UNITY_LINES)
      _nr_unity_write(result ${target}_${index} "${batch}")
      math(EXPR index "${index} + 1")
      set(batch)
      set(lines 0)
    endif()
  endforeach()
  if(batch)
    _nr_unity_write(result ${target}_${index} "${batch}")
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The sources a target compiles: unity batches for a library (LIBRARY) and
# for a test executable of more than one file, else the files themselves.
function(_nr_sources target out)
  cmake_parse_arguments(A "LIBRARY" "" "" ${ARGN})
  set(batched FALSE)
  if(NR_UNITY AND A_LIBRARY)
    set(batched ${NR_UNITY_LIBRARIES})
  elseif(NR_UNITY)
    # A test executable of one file has nothing to share a batch with.
    set(units ${A_UNPARSED_ARGUMENTS})
    list(FILTER units INCLUDE REGEX "\\.cpp$")
    list(LENGTH units count)
    if(count GREATER 1)
      set(batched TRUE)
    endif()
  endif()
  if(batched)
    _nr_unity_sources(${target} result ${A_UNPARSED_ARGUMENTS})
    set(${out} ${result} PARENT_SCOPE)
  else()
    set(${out} ${A_UNPARSED_ARGUMENTS} PARENT_SCOPE)
  endif()
endfunction()

# _nr_shared_pch(<target> <source> PIC <ON|OFF> HEADERS <h>... [OPTIONS <o>...] [LINK <t>...])
# An object target whose only work is the precompiled header its users
# reuse (REUSE_FROM): built once, with the flags the users compile with.
function(_nr_shared_pch name source)
  if(TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(A "" "PIC" "HEADERS;OPTIONS;LINK" ${ARGN})
  add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/${source})
  # Defined in whichever folder first asks for it, a Qt one among them:
  # the header target has nothing for moc.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ${A_PIC} AUTOMOC OFF)
  target_compile_options(${name} PRIVATE ${A_OPTIONS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LINK})
  target_precompile_headers(${name} PRIVATE ${A_HEADERS})
endfunction()

# The test executables share one precompiled header (position-independent
# executable code, not a library's -fPIC; the test files' optimisation).
function(_nr_test_pch)
  set(options -fPIE ${NR_TEST_SANITIZE_OPTIONS})
  if(NR_TEST_CODE_OPT AND CMAKE_BUILD_TYPE STREQUAL "Release")
    list(APPEND options ${NR_TEST_CODE_OPT})
  endif()
  _nr_shared_pch(nr_test_pch test_pch.cpp PIC OFF HEADERS ${NR_TEST_PCH} OPTIONS ${options}
                 LINK GTest::gtest GTest::gmock)
endfunction()

# The same header at the libraries' level, for NR_TEST_CODE_SHIPPED (a
# header compiled at another level than its user's is refused).
function(_nr_test_pch_shipped)
  _nr_shared_pch(nr_test_pch_shipped test_pch.cpp PIC OFF HEADERS ${NR_TEST_PCH}
                 OPTIONS -fPIE ${NR_TEST_SANITIZE_OPTIONS} LINK GTest::gtest GTest::gmock)
endfunction()

# Whether the test executable's own files take NR_TEST_CODE_OPT.
function(_nr_test_code_opt out target)
  set(${out} FALSE PARENT_SCOPE)
  if(NR_TEST_CODE_OPT AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT target IN_LIST NR_TEST_CODE_SHIPPED)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# The libraries share one precompiled header too: their files compile with
# the same flags (position-independent code), and the header holds only
# the standard and platform headers, so one copy serves every library
# instead of one compile of the same header per library. A library with C
# files keeps its own (the shared one is C++ only).
function(_nr_library_pch)
  _nr_shared_pch(nr_library_pch library_pch.cpp PIC ON HEADERS ${NR_LIBRARY_PCH})
endfunction()

# The Qt libraries and the widget test executables each share one more:
# the same headers and the Qt ones, built with Qt's definitions and flags
# (the users' own, or the compiler would refuse the header).
function(_nr_qt_library_pch)
  _nr_shared_pch(nr_qt_library_pch qt_library_pch.cpp PIC ON HEADERS ${NR_LIBRARY_PCH} ${NR_QT_PCH}
                 LINK Qt6::Widgets)
endfunction()

function(_nr_qt_test_pch)
  # At the widget tests' own level: GCC refuses a header compiled at -O2
  # for a file at -O0.
  set(options -fPIE ${NR_TEST_SANITIZE_OPTIONS})
  if(NR_TEST_CODE_OPT AND CMAKE_BUILD_TYPE STREQUAL "Release")
    list(APPEND options ${NR_TEST_CODE_OPT})
  endif()
  _nr_shared_pch(nr_qt_test_pch qt_test_pch.cpp PIC OFF HEADERS ${NR_TEST_PCH} ${NR_QT_PCH} <QTest>
                 OPTIONS ${options} LINK GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test)
endfunction()

# The fuzz replayers and the benchmarks are programs (position-independent
# executables) over the library header's set; they had no header of their
# own, and the standard headers were most of a fuzz source's compile.
function(_nr_program_pch)
  _nr_shared_pch(nr_program_pch program_pch.cpp PIC OFF HEADERS ${NR_LIBRARY_PCH} OPTIONS -fPIE)
endfunction()

# _nr_links_qt(<out> <link>...): TRUE when a link is a Qt library or one of
# ours that runs moc, so the target compiles with Qt's flags.
function(_nr_links_qt out)
  set(qt FALSE)
  foreach(link IN LISTS ARGN)
    if(link MATCHES "^Qt6::")
      set(qt TRUE)
    elseif(TARGET ${link})
      get_target_property(automoc ${link} AUTOMOC)
      if(automoc)
        set(qt TRUE)
      endif()
    endif()
  endforeach()
  set(${out} ${qt} PARENT_SCOPE)
endfunction()

# nr_program_build_cost(<target>...): the program header for each target
# that links no Qt library directly (a Qt one compiles with Qt's flags,
# which the header does not have).
function(nr_program_build_cost)
  if(NOT NR_PCH)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(links ${target} LINK_LIBRARIES)
    _nr_links_qt(qt ${links})
    if(NOT qt)
      _nr_program_pch()
      target_precompile_headers(${target} REUSE_FROM nr_program_pch)
    endif()
  endforeach()
endfunction()

# nr_build_cost(<target> [TESTS] [QT]): QT for a Qt library or a widget
# test executable (with TESTS).
function(nr_build_cost target)
  cmake_parse_arguments(A "TESTS;QT" "" "" ${ARGN})
  if(A_TESTS AND NR_TEST_SANITIZE_OPTIONS)
    target_compile_options(${target} PRIVATE ${NR_TEST_SANITIZE_OPTIONS})
  endif()
  set(shipped FALSE)
  if(A_TESTS)
    _nr_test_code_opt(opt ${target})
    if(opt OR A_QT)
      # A widget test executable is always at its header's level.
      if(NR_TEST_CODE_OPT AND CMAKE_BUILD_TYPE STREQUAL "Release")
        target_compile_options(${target} PRIVATE ${NR_TEST_CODE_OPT})
      endif()
    elseif(NR_TEST_CODE_OPT AND CMAKE_BUILD_TYPE STREQUAL "Release")
      set(shipped TRUE)
    endif()
  endif()
  if(NOT NR_PCH)
    return()
  endif()
  if(A_TESTS AND A_QT)
    _nr_qt_test_pch()
    target_precompile_headers(${target} REUSE_FROM nr_qt_test_pch)
    # Moc's file of a test executable is nearly always empty, and loading
    # the header alone costs about 2 s.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    return()
  endif()
  if(A_TESTS AND shipped)
    _nr_test_pch_shipped()
    target_precompile_headers(${target} REUSE_FROM nr_test_pch_shipped)
    return()
  endif()
  if(A_TESTS)
    _nr_test_pch()
    target_precompile_headers(${target} REUSE_FROM nr_test_pch)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.c$")
  if(NOT sources AND A_QT)
    _nr_qt_library_pch()
    target_precompile_headers(${target} REUSE_FROM nr_qt_library_pch)
    return()
  endif()
  if(NOT sources)
    _nr_library_pch()
    target_precompile_headers(${target} REUSE_FROM nr_library_pch)
    return()
  endif()
  set(headers ${NR_LIBRARY_PCH})
  set(cxx_headers)
  foreach(h IN LISTS headers)
    list(APPEND cxx_headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${cxx_headers})
endfunction()

function(nr_library name)
  cmake_parse_arguments(A "" "" "DIRS;LINK;PRIVATE_LINK" ${ARGN})
  set(sources)
  foreach(dir IN LISTS A_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  _nr_sources(${name} sources ${sources} LIBRARY)
  add_library(${name} SHARED ${sources})
  if(CMAKE_AUTOMOC)
    # Automoc reruns when a header it already read changes, not when a new
    # one joins the library: a warm tree then links without the new class's
    # moc code. When the list of the library's headers changes, its stamp is
    # removed, so the next build runs automoc again over every header.
    set(headers)
    foreach(dir IN LISTS A_DIRS)
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
      list(APPEND headers ${found})
    endforeach()
    # Batched, the library's own files are no longer its sources, and moc
    # finds a Q_OBJECT header by the source file beside it: the headers
    # are named as sources (not compiled) so that moc reads them.
    target_sources(${name} PRIVATE ${headers})
    string(JOIN "\n" header_text ${headers})
    set(header_list ${CMAKE_CURRENT_BINARY_DIR}/${name}_headers.txt)
    set(known "")
    if(EXISTS ${header_list})
      file(READ ${header_list} known)
    endif()
    if(NOT known STREQUAL "${header_text}\n")
      file(WRITE ${header_list} "${header_text}\n")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINK} PRIVATE ${A_PRIVATE_LINK})
  if(CMAKE_AUTOMOC)
    nr_build_cost(${name} QT)
  else()
    nr_build_cost(${name})
  endif()
endfunction()

function(nr_tests name)
  if(NOT NR_TESTS AND NOT name IN_LIST NR_TESTS_SUBSET)
    return()
  endif()
  cmake_parse_arguments(A "" "DIR;WRAPPER" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  _nr_sources(${name} sources ${sources})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${A_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  nr_build_cost(${name} TESTS)
  # WRAPPER: a program CTest runs the test executable through (its path
  # follows as the first argument).
  if(A_WRAPPER)
    add_test(NAME ${name} COMMAND ${A_WRAPPER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # Tests own their temporary folder, HOME, XDG folders and the machine's
  # settings (the COM port table among them: two test programs, or two
  # checkouts, running at once must not map one COM number to each other's
  # pseudo-terminals); the time zone is set by each test that depends on it.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "NR_TEST_TMP=${NR_TEST_TMP_ROOT}/${name};HOME=${NR_TEST_TMP_ROOT}/${name}/home;XDG_CONFIG_HOME=${NR_TEST_TMP_ROOT}/${name}/config;XDG_DATA_HOME=${NR_TEST_TMP_ROOT}/${name}/data;NR_MACHINE_CONFIG_DIR=${NR_TEST_TMP_ROOT}/${name}/machine;TZ=UTC0")
  # The long ones start first (cmake/NrTestCosts.cmake).
  list(FIND NR_TEST_COSTS ${name} at)
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET NR_TEST_COSTS ${at} cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
endfunction()

# nr_test_paths(<test> <NAME> <path> [<NAME> <path>]...)
#   Paths of build products a test loads or starts (driver libraries,
#   plug-in folders, programs; generator expressions welcome), handed to
#   the test in its environment and read by platform/os/tests/build_paths.h.
#   Not compile definitions: one holding the build folder's absolute path
#   makes every file of the test executable compile again in any other
#   checkout, since the compiler cache keys it by its flags. Call it in the
#   folder that registers the test.
function(nr_test_paths test)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name value)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "${name}=${value}")
  endwhile()
endfunction()

# nr_fuzz(<name> SOURCE <file> LINK <target>...)
#   A fuzz target. With NR_FUZZ (a clang build tree) it is a libFuzzer
#   program; otherwise CTest replays the corpus in fuzz/corpus/<name>/
#   beside the source through the folder's replayer (below), so every
#   stored input is checked by the ordinary sanitizer build.
function(nr_fuzz name)
  cmake_parse_arguments(A "" "SOURCE" "LINK" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  if(NR_FUZZ)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_LINK})
  elseif(NR_TESTS AND NR_FUZZ_REPLAY)
    # The replayer's main is compiled once for every replayer.
    if(NOT TARGET nr_fuzz_replay_main)
      add_library(nr_fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/cmake/fuzz/replay_main.cpp)
    endif()
    _nr_links_qt(qt ${A_LINK})
    if(qt)
      # A target over a Qt library compiles with Qt's flags and moc: a
      # replayer of its own, its entry point under its own name.
      add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE})
      _nr_fuzz_registry(${name} "${name}=LLVMFuzzerTestOneInput")
      target_link_libraries(${name} PRIVATE ${A_LINK})
      set(replayer ${name})
    else()
      set_property(DIRECTORY APPEND PROPERTY NR_FUZZ_REPLAY_NAMES ${name})
      set_property(DIRECTORY PROPERTY NR_FUZZ_REPLAY_SOURCE_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE})
      set_property(DIRECTORY PROPERTY NR_FUZZ_REPLAY_LINK_${name} ${A_LINK})
      get_property(deferred DIRECTORY PROPERTY NR_FUZZ_REPLAY_DEFERRED)
      if(NOT deferred)
        set_property(DIRECTORY PROPERTY NR_FUZZ_REPLAY_DEFERRED TRUE)
        cmake_language(DEFER CALL _nr_fuzz_replayer)
      endif()
      _nr_fuzz_replayer_name(replayer)
    endif()
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${name} COMMAND ${replayer} ${name} ${corpus})
    # Its scratch folder (cmake/fuzz/scratch_folder.h) goes below the tree's
    # own temporary root, so a crashed replay leaves nothing in /tmp.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "NR_TEST_TMP=${NR_TEST_TMP_ROOT}/${name}")
  endif()
endfunction()

# The replayer of a folder's fuzz targets: one program for every target its
# CMakeLists declares (but the Qt ones), which CTest starts with the
# target's name and corpus. Each target's own file compiled alone cost a
# unit's fixed part (the templates the shared headers leave for the end of
# each unit, about 0.7 s) and a link, some four fifths of the whole; so the
# files of one source folder compile a dozen to a unit, each with its entry
# point renamed around its include. A file that defines a name a sibling
# defines too is listed in cmake/fuzz/alone.txt and compiled in a unit of
# its own. Only the target CTest names runs in a process, so the files'
# seams and statics never meet at run time.
function(_nr_fuzz_replayer_name out)
  file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" where "${where}")
  set(${out} ${where}_fuzz_replay PARENT_SCOPE)
endfunction()

# The table of a replayer's targets: <name>=<entry point> pairs.
function(_nr_fuzz_registry target)
  set(declarations)
  set(rows)
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 entry)
    string(APPEND declarations "extern \"C\" int ${entry}(const std::uint8_t* data, std::size_t size);\n")
    string(APPEND rows "    {\"${name}\", ${entry}},\n")
  endforeach()
  list(LENGTH ARGN count)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay/${target}_targets.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT
       "#include <cstddef>\n#include <cstdint>\n#include \"cmake/fuzz/replay_targets.h\"\n\n${declarations}\nconst nr_fuzz::TReplayTarget nr_fuzz::kReplayTargets[] = {\n${rows}};\nconst std::size_t nr_fuzz::kReplayTargetCount = ${count};\n" @ONLY)
  target_sources(${target} PRIVATE ${file} $<TARGET_OBJECTS:nr_fuzz_replay_main>)
  set_source_files_properties(${file} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(_nr_fuzz_replayer)
  get_property(names DIRECTORY PROPERTY NR_FUZZ_REPLAY_NAMES)
  _nr_fuzz_replayer_name(replayer)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/fuzz/alone.txt alone REGEX "^[^#]")
  # Each source folder's files, in batches of at most a dozen.
  set(folders)
  set(links)
  set(pairs)
  foreach(name IN LISTS names)
    get_property(source DIRECTORY PROPERTY NR_FUZZ_REPLAY_SOURCE_${name})
    get_property(link DIRECTORY PROPERTY NR_FUZZ_REPLAY_LINK_${name})
    list(APPEND links ${link})
    list(APPEND pairs "${name}=nr_fuzz_entry_${name}")
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
    get_filename_component(folder ${rel} DIRECTORY)
    if(rel IN_LIST alone)
      set(folder "${folder}/${name}")
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
      set(members_${key})
    endif()
    list(APPEND members_${key} "${name}=${rel}")
  endforeach()
  set(units)
  foreach(key IN LISTS folders)
    list(SORT members_${key})
    set(text)
    set(count 0)
    set(index 0)
    foreach(member IN LISTS members_${key})
      string(REPLACE "=" ";" member "${member}")
      list(GET member 0 name)
      list(GET member 1 rel)
      string(APPEND text "#define LLVMFuzzerTestOneInput nr_fuzz_entry_${name}\n#include \"${rel}\"\n#undef LLVMFuzzerTestOneInput\n")
      math(EXPR count "${count} + 1")
      if(count EQUAL 12)
        _nr_unity_write(units ${replayer}_${key}_${index} "${text}")
        math(EXPR index "${index} + 1")
        set(text)
        set(count 0)
      endif()
    endforeach()
    if(text)
      _nr_unity_write(units ${replayer}_${key}_${index} "${text}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  add_executable(${replayer} ${units})
  _nr_fuzz_registry(${replayer} ${pairs})
  target_link_libraries(${replayer} PRIVATE ${links})
  nr_program_build_cost(${replayer})
endfunction()

# nr_ui_library(<name> LINK <target>...)
#   The window target beside a library (a `ui/` folder): a Qt library of
#   thin widgets over the logic one folder up, moc run on it alone, and its
#   widget tests (tests/*.cpp, as <name>_tests) on the widget tests' main
#   with the offscreen platform and their own temporary and home folders.
function(nr_ui_library name)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  set(CMAKE_AUTOMOC ON)
  nr_library(${name} DIRS . LINK ${A_LINK} platform_ui Qt6::Widgets)
  if(NOT NR_TESTS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(test ${name}_tests)
  _nr_sources(${test} sources ${sources})
  add_executable(${test} ${sources})
  target_link_libraries(${test} PRIVATE ${name} platform_ui_test_main Qt6::Test GTest::gtest GTest::gmock)
  nr_build_cost(${test} TESTS QT)
  add_test(NAME ${test} COMMAND ${test})
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NR_TEST_TMP=${NR_TEST_TMP_ROOT}/${test};HOME=${NR_TEST_TMP_ROOT}/${test}/home;XDG_CONFIG_HOME=${NR_TEST_TMP_ROOT}/${test}/config;XDG_DATA_HOME=${NR_TEST_TMP_ROOT}/${test}/data;NR_MACHINE_CONFIG_DIR=${NR_TEST_TMP_ROOT}/${test}/machine;TZ=UTC0")
endfunction()
