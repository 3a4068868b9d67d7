# cmake -DNPM=<npm> -DSOURCE=<dir with package.json and package-lock.json>
#       -DDIR=<install dir> -P npm_install.cmake
# Installs the packages pinned by the lock file into DIR (npm ci). When that
# cannot be done the build goes on: the reason is written to
# DIR/unavailable.txt, and the tests that need the packages skip with it.
file(MAKE_DIRECTORY ${DIR})
file(REMOVE ${DIR}/unavailable.txt ${DIR}/installed.stamp)
if(NOT NPM)
  set(reason "npm is not installed (Debian packages nodejs and npm; scripts/install-deps installs them)")
else()
  foreach(f package.json package-lock.json)
    configure_file(${SOURCE}/${f} ${DIR}/${f} COPYONLY)
  endforeach()
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    file(TOUCH ${DIR}/installed.stamp)
    return()
  endif()
  string(STRIP "${out}" out)
  set(reason "npm ci of tests/dos/package-lock.json failed (${rc}): ${out}")
endif()
file(WRITE ${DIR}/unavailable.txt "${reason}\n")
message(WARNING "The DOSBox-X tests will be skipped: ${reason}")
