# Makes the Debian package into a scratch folder, as `cpack -G DEB` in the build folder
# does, and checks that it holds each of the programs.
#   -DCPACK=cpack -DCPACK_CONFIG=<build>/CPackConfig.cmake -DOUT=<scratch folder>
#   -DDPKG_DEB=dpkg-deb -DEXPECTED=usr/bin/a,usr/bin/b
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CPACK_CONFIG}" -B "${OUT}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB packages "${OUT}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "one package expected in ${OUT}, found: ${packages}")
endif()
execute_process(COMMAND "${DPKG_DEB}" -c ${packages} RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed: ${error}")
endif()
string(REPLACE "," ";" expected "${EXPECTED}")
foreach(path IN LISTS expected)
  string(FIND "${listing}" " ./${path}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}; it holds:\n${listing}")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
