# Lays out the DOS package in STAGE and packs it as ZIP_FILE and as the
# 1.44 MB FAT12 floppy image IMG_FILE. The texts become DOS text files (CR LF);
# the guide and the licence must keep to what a DOS screen shows: at most 78
# columns, no character outside printable ASCII (which code page 437 shows as
# written). The source tree (the files in SOURCE_LIST, relative to
# SOURCE_DIR) goes in as SOURCE\TARVELLO\SOURCES.ZIP with its own names and
# modes: its long names have no 8.3 form, and it builds on Linux.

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

file(REMOVE_RECURSE ${STAGE} ${STAGE}-source)
file(MAKE_DIRECTORY ${STAGE}/BIN ${STAGE}/DOC/TARVELLO ${STAGE}/APPINFO ${STAGE}/SOURCE/TARVELLO)
file(COPY ${TRX} ${CFGTR} DESTINATION ${STAGE}/BIN)
file(COPY_FILE ${SHOW} ${STAGE}/BIN/TRXSHOW.EXE)
dos_text(${GUIDE} ${STAGE}/DOC/TARVELLO/TARVELLO.TXT TRUE)
dos_text(${SAMPLE} ${STAGE}/DOC/TARVELLO/CONFIG.TR FALSE)
dos_text(${LICENSE} ${STAGE}/DOC/TARVELLO/LICENSE.TXT TRUE)
dos_text(${LSM} ${STAGE}/APPINFO/TARVELLO.LSM FALSE)

# The source, each file and folder dated the release day as below.
file(STRINGS ${SOURCE_LIST} sources)
set(source_dirs "")
foreach(f IN LISTS sources)
  get_filename_component(d ${f} DIRECTORY)
  file(MAKE_DIRECTORY ${STAGE}-source/${d})
  file(COPY ${SOURCE_DIR}/${f} DESTINATION ${STAGE}-source/${d})
  while(d)
    list(APPEND source_dirs ${d})
    get_filename_component(d ${d} DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES source_dirs)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC touch -d "${DATE} 12:00:00" ${sources} ${source_dirs}
                WORKING_DIRECTORY ${STAGE}-source RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dating the source failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_TOOL} -X -q ${STAGE}/SOURCE/TARVELLO/SOURCES.ZIP -@
                WORKING_DIRECTORY ${STAGE}-source INPUT_FILE ${SOURCE_LIST} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zip of the source failed: ${rc}")
endif()
file(REMOVE_RECURSE ${STAGE}-source)

# Every file and folder dated the release day, so that a package built
# twice is the same. -k: DOS names and attributes, as DOS unzip programs and
# FreeDOS's package tools expect.
set(files BIN/TRX.EXE BIN/CFGTR.EXE BIN/TRXSHOW.EXE DOC/TARVELLO/TARVELLO.TXT DOC/TARVELLO/CONFIG.TR
    DOC/TARVELLO/LICENSE.TXT APPINFO/TARVELLO.LSM SOURCE/TARVELLO/SOURCES.ZIP)
set(entries BIN BIN/TRX.EXE BIN/CFGTR.EXE BIN/TRXSHOW.EXE DOC DOC/TARVELLO DOC/TARVELLO/TARVELLO.TXT DOC/TARVELLO/CONFIG.TR
    DOC/TARVELLO/LICENSE.TXT APPINFO APPINFO/TARVELLO.LSM SOURCE SOURCE/TARVELLO SOURCE/TARVELLO/SOURCES.ZIP)
run(${CMAKE_COMMAND} -E env TZ=UTC touch -d "${DATE} 12:00:00" ${entries})

file(REMOVE ${ZIP_FILE})
run(${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_TOOL} -X -k -q ${ZIP_FILE} ${entries})

# The image: a FAT12 file system of 1,474,560 bytes with the same tree, its
# folders dated the release day too (mtools takes SOURCE_DATE_EPOCH as now).
execute_process(COMMAND date -u -d "${DATE} 12:00:00" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(mtools ${CMAKE_COMMAND} -E env TZ=UTC SOURCE_DATE_EPOCH=${epoch})
file(REMOVE ${IMG_FILE})
run(${mtools} ${MFORMAT} -i ${IMG_FILE} -C -f 1440 -v TARVELLO -N 20261220 ::)
run(${mtools} ${MMD} -i ${IMG_FILE} ::/BIN ::/DOC ::/DOC/TARVELLO ::/APPINFO ::/SOURCE ::/SOURCE/TARVELLO)
foreach(f IN LISTS files)
  run(${mtools} ${MCOPY} -i ${IMG_FILE} -m ${STAGE}/${f} ::/${f})
endforeach()
