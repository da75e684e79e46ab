# LUMRA_MIN_<module>: the oldest version of each dependency, by pkg-config
# module, read from the list scripts/deps.sh checks the system's against.
set(lumra_minimum_versions "${CMAKE_CURRENT_LIST_DIR}/../scripts/minimum-versions.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lumra_minimum_versions}")
file(STRINGS "${lumra_minimum_versions}" lumra_minimums REGEX "^[^# ]+ +[^ ]+$")
foreach(line IN LISTS lumra_minimums)
  string(REGEX MATCH "^([^ ]+) +([^ ]+)$" lumra_pair "${line}")
  set(LUMRA_MIN_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
