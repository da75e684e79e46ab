# Shared build helpers: one library per subsystem folder, tests per subsystem.

set(LUMRA_WARNINGS -Wall -Wextra)

if(LUMRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(LUMRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMRA_FUZZ needs clang")
  endif()
  # Coverage for the fuzzers; the libFuzzer driver itself is linked only into
  # the fuzz targets.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# lumra_library(NAME SOURCES src... DEPS target...)
function(lumra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${LUMRA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# lumra_test(NAME SOURCES src... DEPS target... [LABELS label] [TIMEOUT s])
# Builds a GoogleTest executable and registers each of its tests with CTest.
function(lumra_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${LUMRA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} lumra_test_support GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # A list value would split into separate property names on its way through
  # gtest_discover_tests, so every property here holds a single value.
  set(props TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
    list(APPEND props LABELS ${label})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# Copies the fonts under the names start-up looks for, and the icon.
function(lumra_stage_assets)
  set(faces Regular Bold Italic BoldItalic)
  foreach(face ${faces})
    set(src "${LUMRA_FONT_SOURCE_DIR}/JetBrainsMono-${face}.ttf")
    if(NOT EXISTS "${src}")
      message(FATAL_ERROR "Font ${src} not found (Debian package fonts-jetbrains-mono)")
    endif()
    configure_file("${src}" "${LUMRA_ASSET_DIR}/fonts/JetBrainsMonoNerdFont-${face}.ttf" COPYONLY)
  endforeach()
  configure_file("${PROJECT_SOURCE_DIR}/assets/icon.bmp" "${LUMRA_ASSET_DIR}/icon.bmp" COPYONLY)
endfunction()

# lumra_fuzz(NAME SOURCES src... DEPS target... CORPUS dir [SECONDS n])
# A libFuzzer target (clang with LUMRA_FUZZ only), run by CTest for a bounded
# time over its seed corpus.
function(lumra_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS;SECONDS" "SOURCES;DEPS" ${ARGN})
  if(NOT LUMRA_FUZZ)
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 30)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus")
  file(MAKE_DIRECTORY "${work}")
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048
                   -print_final_stats=1 "${work}" "${ARG_CORPUS}")
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
