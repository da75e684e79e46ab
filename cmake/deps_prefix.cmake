# The dependency prefix recorded by scripts/deps.sh, when the system lacks
# SDL3, SDL3_ttf or a new enough md4c.  A build tree configured before against
# another prefix (another version of a dependency) or against the system's
# libraries forgets what it found there, since find_package, find_library and
# pkg_check_modules otherwise keep linking what they found first.
set(lumra_configured_before OFF)
set(lumra_old_prefix "")
if(DEFINED CACHE{LUMRA_DEPS_PREFIX_USED})
  set(lumra_configured_before ON)
  set(lumra_old_prefix "${LUMRA_DEPS_PREFIX_USED}")
elseif(DEFINED CACHE{SDL3_DIR})
  # A tree configured before the prefix was recorded.
  set(lumra_configured_before ON)
  if(SDL3_DIR MATCHES "^(.+)/lib/cmake/SDL3$")
    set(lumra_old_prefix "${CMAKE_MATCH_1}")
  endif()
endif()

# Forgets which pkg-config modules were checked and every library, header or
# package directory a lookup found; CMake's own entries and paths elsewhere
# (the fonts, the tools) are kept.
function(lumra_forget_found_dependencies)
  get_cmake_property(cached CACHE_VARIABLES)
  foreach(var IN LISTS cached)
    get_property(type CACHE "${var}" PROPERTY TYPE)
    get_property(value CACHE "${var}" PROPERTY VALUE)
    if(var MATCHES "^__pkg_config_checked_"
       OR (type MATCHES "^(FILE)?PATH$" AND NOT var MATCHES "^CMAKE_"
           AND value MATCHES "/(lib|lib64|include)(/|$)"))
      unset("${var}" CACHE)
    endif()
  endforeach()
endfunction()

if(lumra_configured_before AND NOT lumra_old_prefix STREQUAL "${LUMRA_DEPS_PREFIX}")
  if(lumra_old_prefix STREQUAL "")
    set(lumra_old_prefix "the system's libraries")
  endif()
  message(STATUS "Dependency prefix changed from ${lumra_old_prefix}; finding the dependencies again")
  lumra_forget_found_dependencies()
endif()
set(LUMRA_DEPS_PREFIX_USED "${LUMRA_DEPS_PREFIX}" CACHE INTERNAL "The prefix the dependencies were found in")

if(LUMRA_DEPS_PREFIX)
  list(PREPEND CMAKE_PREFIX_PATH "${LUMRA_DEPS_PREFIX}")
  # pkg-config reads PKG_CONFIG_PATH before the prefixes CMake hands it, and
  # stops at the first module of a name even where that one is too old.
  if(DEFINED ENV{PKG_CONFIG_PATH} AND NOT "$ENV{PKG_CONFIG_PATH}" STREQUAL "")
    set(ENV{PKG_CONFIG_PATH} "${LUMRA_DEPS_PREFIX}/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")
  endif()
  set(CMAKE_BUILD_RPATH "${LUMRA_DEPS_PREFIX}/lib")
  # An installed lumra carries the libraries it was built against beside it.
  set(CMAKE_INSTALL_RPATH "$ORIGIN")
endif()
