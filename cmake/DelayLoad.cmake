# Delay-loaded system libraries. A DLL that Windows does not pin as a known system library is
# looked for in the program's own folder before the system folder when the loader resolves the
# program's imports, before any of the program has run. Imported through a delay library instead,
# such a DLL is loaded at its first call, by which time the entry function has limited the search
# to the system folder (SetDefaultDllDirectories).
#
# vemo_delay_library(NAME): an INTERFACE target vemo_delay_NAME whose link library is a delay
# import library of NAME.dll with every function of MinGW's import library libNAME.a. Link it in
# place of NAME. GNU ld does not fill the load configuration directory here, so the programs'
# DependentLoadFlags cannot be set: delay-loading is the way.
function(vemo_delay_library name)
  set(underscored 0)
  if(VEMO_MINGW_PREFIX MATCHES "^i686-")
    set(underscored 1)
  endif()
  find_library(VEMO_IMPORT_LIBRARY_${name} NAMES lib${name}.a REQUIRED)
  set(library "${CMAKE_BINARY_DIR}/delay/lib${name}_delay.a")
  add_custom_command(OUTPUT "${library}"
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
            -DIMPORT_LIBRARY=${VEMO_IMPORT_LIBRARY_${name}} -DDLL=${name}.dll -DOUTPUT=${library}
            -DUNDERSCORED=${underscored}
            -P "${CMAKE_SOURCE_DIR}/cmake/MakeDelayLibrary.cmake"
    DEPENDS "${VEMO_IMPORT_LIBRARY_${name}}" "${CMAKE_SOURCE_DIR}/cmake/MakeDelayLibrary.cmake"
    COMMENT "Delay import library of ${name}.dll"
    VERBATIM)
  add_custom_target(vemo_delay_${name}_library DEPENDS "${library}")
  add_library(vemo_delay_${name} INTERFACE)
  target_link_libraries(vemo_delay_${name} INTERFACE "${library}")
  add_dependencies(vemo_delay_${name} vemo_delay_${name}_library)
endfunction()

vemo_delay_library(bcrypt)
vemo_delay_library(crypt32)
vemo_delay_library(msimg32)
