# Read by ctest once a test program's cases are listed. The cases of a test
# source that starts an X server, the real program, real peers in a private
# network or a private keyring each hold a larger share of the machine (so
# fewer run at once) and may take longer on a busy one; those that bind the
# site address's fixed port take turns.
function(kavelon_limit_tests sources tests)
  set(heavy "#include \"(xvfb|program|browser_clicks|spawned_program|private_network|coturn)\\.hpp\"|private_keyring\\.hpp")
  file(GLOB_RECURSE files "${sources}/*.cpp")
  set(heavy_suites "")
  set(site_suites "")
  foreach(file IN LISTS files)
    file(READ "${file}" text)
    string(REGEX MATCHALL "TEST(_F|_P)?\\( *[A-Za-z0-9_]+ *," macros "${text}")
    string(REGEX REPLACE "TEST(_F|_P)?\\( *([A-Za-z0-9_]+) *," "\\2" suites "${macros}")
    if(text MATCHES "${heavy}")
      list(APPEND heavy_suites ${suites})
    endif()
    if(text MATCHES "#include \"site_port\\.hpp\"")
      list(APPEND site_suites ${suites})
    endif()
  endforeach()
  kavelon_set_for_suites("${tests}" "${heavy_suites}" PROCESSORS 3 TIMEOUT 1200)
  kavelon_set_for_suites("${tests}" "${site_suites}" RESOURCE_LOCK kavelon_site_port)
endfunction()

# Sets the properties on every case of the suites, parameterised ones too.
function(kavelon_set_for_suites tests suites)
  if(NOT suites)
    return()
  endif()
  list(REMOVE_DUPLICATES suites)
  list(JOIN suites "|" alternatives)
  foreach(test IN LISTS tests)
    if(test MATCHES "^([^/]+/)?(${alternatives})\\.")
      set_tests_properties("${test}" PROPERTIES ${ARGN})
    endif()
  endforeach()
endfunction()
