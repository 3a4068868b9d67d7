# Lays out the DOS package in STAGE and packs it as ZIP_FILE and as the
# 1.44 MB FAT12 floppy image IMG_FILE. The texts become DOS text files (CR LF);
# the guide must keep to what a DOS screen shows: at most 78 columns, no
# character outside printable ASCII (which code page 437 shows as written).

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc ERROR_VARIABLE err
                  OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${rc}\n${out}${err}")
  endif()
endfunction()

# dos_text(<source> <destination> <check>): LF lines to CR LF lines.
function(dos_text from to check)
  file(READ ${from} text)
  if(check)
    string(REGEX MATCH "[^\n -~]" bad "${text}")
    if(bad)
      message(FATAL_ERROR "${from}: a character outside printable ASCII")
    endif()
    string(REPEAT "[^\n]" 79 longLine)  # CMake's regular expressions count no repeats
    string(REGEX MATCH "${longLine}" long "${text}")
    if(long)
      message(FATAL_ERROR "${from}: a line of more than 78 columns: ${long}")
    endif()
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endfunction()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/BIN ${STAGE}/DOC/TARVELLO ${STAGE}/APPINFO)
file(COPY ${TRX} ${CFGTR} DESTINATION ${STAGE}/BIN)
dos_text(${GUIDE} ${STAGE}/DOC/TARVELLO/TARVELLO.TXT TRUE)
dos_text(${SAMPLE} ${STAGE}/DOC/TARVELLO/CONFIG.TR FALSE)
dos_text(${LSM} ${STAGE}/APPINFO/TARVELLO.LSM FALSE)

# Every file and folder dated the release day, so that a package built
# twice is the same.
set(entries BIN BIN/TRX.EXE BIN/CFGTR.EXE DOC DOC/TARVELLO DOC/TARVELLO/TARVELLO.TXT
    DOC/TARVELLO/CONFIG.TR APPINFO APPINFO/TARVELLO.LSM)
run(${CMAKE_COMMAND} -E env TZ=UTC touch -d "${DATE} 12:00:00" ${entries})

file(REMOVE ${ZIP_FILE})
run(${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_TOOL} -X -q ${ZIP_FILE} ${entries})

# The image: a FAT12 file system of 1,474,560 bytes with the same tree, its
# folders dated the release day too (mtools takes SOURCE_DATE_EPOCH as now).
execute_process(COMMAND date -u -d "${DATE} 12:00:00" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(mtools ${CMAKE_COMMAND} -E env TZ=UTC SOURCE_DATE_EPOCH=${epoch})
file(REMOVE ${IMG_FILE})
run(${mtools} ${MFORMAT} -i ${IMG_FILE} -C -f 1440 -v TARVELLO -N 20261220 ::)
run(${mtools} ${MMD} -i ${IMG_FILE} ::/BIN ::/DOC ::/DOC/TARVELLO ::/APPINFO)
foreach(f BIN/TRX.EXE BIN/CFGTR.EXE DOC/TARVELLO/TARVELLO.TXT DOC/TARVELLO/CONFIG.TR APPINFO/TARVELLO.LSM)
  run(${mtools} ${MCOPY} -i ${IMG_FILE} -m ${STAGE}/${f} ::/${f})
endforeach()
