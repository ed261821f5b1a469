# kavelon_component(<name> [DEPS <public libs>...] [PRIVATE_DEPS <libs>...])
#
# One static library per component from every source under src/, headers
# under include/. Tests under tests/ become one GoogleTest executable whose
# cases ctest runs one by one; KavelonTestLimits.cmake gives the heavier
# ones their share of the machine.
# Warnings become errors on the project's own targets only; system headers
# are included as such and never warn.
function(kavelon_strict target)
  if(KAVELON_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(kavelon_component name)
  cmake_parse_arguments(K "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name}
      PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${K_DEPS} PRIVATE ${K_PRIVATE_DEPS})
    kavelon_strict(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${K_DEPS})
  endif()

  if(KAVELON_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      add_executable(${name}-tests ${tests})
      target_include_directories(${name}-tests PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(${name}-tests PRIVATE ${name} ${K_TEST_DEPS} GTest::gmock GTest::gtest_main)
      kavelon_strict(${name}-tests)
      target_compile_definitions(${name}-tests PRIVATE
        KAVELON_FIXTURES_DIR="${KAVELON_FIXTURES_DIR}"
        KAVELON_SOURCE_ROOT="${KAVELON_SOURCE_ROOT}")
      gtest_discover_tests(${name}-tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
      # After the listing: the share of the machine the heavier cases hold.
      set(limits "${CMAKE_CURRENT_BINARY_DIR}/${name}-tests_limits.cmake")
      file(WRITE "${limits}"
        "include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KavelonTestLimits.cmake\")\n"
        "kavelon_limit_tests(\"${CMAKE_CURRENT_SOURCE_DIR}/tests\" \"\${${name}-tests_TESTS}\")\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${limits}")
    endif()
  endif()
endfunction()
