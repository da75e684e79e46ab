# The dependency prefix recorded by scripts/deps.sh, when the system lacks
# SDL3, SDL3_ttf or md4c.  A build tree configured before against another
# prefix (another version of a dependency) forgets what it found there, since
# find_package and pkg_check_modules otherwise keep linking the old one.
set(lumra_old_prefix "")
if(DEFINED CACHE{LUMRA_DEPS_PREFIX_USED})
  set(lumra_old_prefix "${LUMRA_DEPS_PREFIX_USED}")
elseif(DEFINED CACHE{SDL3_DIR} AND SDL3_DIR MATCHES "^(.+)/lib/cmake/SDL3$")
  # A tree configured before the prefix was recorded.
  set(lumra_old_prefix "${CMAKE_MATCH_1}")
endif()
if(NOT lumra_old_prefix STREQUAL "" AND NOT lumra_old_prefix STREQUAL "${LUMRA_DEPS_PREFIX}")
  message(STATUS "Dependency prefix changed from ${lumra_old_prefix}; finding the dependencies again")
  get_cmake_property(lumra_cached CACHE_VARIABLES)
  foreach(var IN LISTS lumra_cached)
    if(var MATCHES "^CMAKE_")
      continue()
    endif()
    get_property(value CACHE "${var}" PROPERTY VALUE)
    string(FIND "${value}" "${lumra_old_prefix}/lib" in_lib)
    string(FIND "${value}" "${lumra_old_prefix}/include" in_include)
    if(var MATCHES "^__pkg_config_checked_" OR in_lib EQUAL 0 OR in_include EQUAL 0)
      unset("${var}" CACHE)
    endif()
  endforeach()
endif()
set(LUMRA_DEPS_PREFIX_USED "${LUMRA_DEPS_PREFIX}" CACHE INTERNAL "The prefix the dependencies were found in")

if(LUMRA_DEPS_PREFIX)
  list(PREPEND CMAKE_PREFIX_PATH "${LUMRA_DEPS_PREFIX}")
  set(CMAKE_BUILD_RPATH "${LUMRA_DEPS_PREFIX}/lib")
  # An installed lumra carries the libraries it was built against beside it.
  set(CMAKE_INSTALL_RPATH "$ORIGIN")
endif()
