# cmake -DNM=... -DDLLTOOL=... -DIMPORT_LIBRARY=libNAME.a -DDLL=NAME.dll -DOUTPUT=libNAME_delay.a
#       -DUNDERSCORED=0|1 -P MakeDelayLibrary.cmake
# Makes a delay import library of DLL with the functions MinGW's import library names. On 32-bit
# Windows (UNDERSCORED) the import library's symbols carry a leading underscore and the stdcall
# size ("_BCryptGenRandom@16"), while the DLL exports the bare name: dlltool keeps the symbols and
# imports the bare names (--kill-at).
execute_process(COMMAND "${NM}" "${IMPORT_LIBRARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} ${IMPORT_LIBRARY} failed")
endif()
string(REGEX MATCHALL "[ \t]I __imp_[^\r\n]+" imports "${symbols}")
set(names "")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^[ \t]I __imp_" "" name "${import}")
  if(UNDERSCORED)
    string(REGEX REPLACE "^_" "" name "${name}")
  endif()
  list(APPEND names "${name}")
endforeach()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${IMPORT_LIBRARY} names no function")
endif()
list(JOIN names "\n" exports)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
get_filename_component(stem "${OUTPUT}" NAME_WE)
set(def "${folder}/${stem}.def")
file(WRITE "${def}" "LIBRARY ${DLL}\nEXPORTS\n${exports}\n")
execute_process(COMMAND "${DLLTOOL}" --kill-at --input-def "${def}" --output-delaylib "${OUTPUT}" --dllname "${DLL}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${DLLTOOL} could not make ${OUTPUT}")
endif()
