# Each folder of lib/ is one module: a static library lw_<name> built from the
# folder's .cpp files. The shared library lookbase is all of them together;
# a module's tests link just that module and what it depends on, so one
# unfinished subsystem does not stop the others from building.
# Each folder of app/ is likewise a static library lwapp_<name> built on
# lookbase.

function(lookwise_lib_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()  # a module whose sources are not written yet
  endif()
  add_library(lw_${name} STATIC ${srcs})
  target_include_directories(lw_${name} PUBLIC ${PROJECT_SOURCE_DIR}/lib)
  target_link_libraries(lw_${name} PUBLIC ${M_DEPS} ${M_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY LOOKWISE_LIB_MODULES lw_${name})
endfunction()

function(lookwise_app_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_library(lwapp_${name} STATIC ${srcs})
  target_include_directories(lwapp_${name} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(lwapp_${name} PUBLIC lookbase ${M_DEPS} ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY LOOKWISE_APP_MODULES lwapp_${name})
endfunction()

# lookwise_test(<name> <sources...> [SERIAL] LINK <targets...>): one
# GoogleTest binary, each test run by ctest on its own; SERIAL tests run while
# no other test runs (processes at idle priority starve behind parallel
# tests). LOOKWISE_BIN and LOOKWISE_FIXTURES tell tests where the program and
# the shared test data are.
function(lookwise_test name)
  cmake_parse_arguments(T "SERIAL" "" "LINK" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  # Tests reach the private PostgreSQL server with libpq directly
  # (tests/common/TestDb.h); the program itself loads it only to connect.
  target_link_libraries(${name} PRIVATE ${T_LINK} lw::pq GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    LOOKWISE_BIN="$<TARGET_FILE:Lookwise56>"
    LOOKWISE_FIXTURES="${PROJECT_SOURCE_DIR}/../shared/fixtures"
    LOOKWISE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(T_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 PROPERTIES RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
