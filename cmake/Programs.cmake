# What the two programs share in their build: manifest, stripping and the dist folders.

# Each build tree puts its programs in its own dist/; the 32-bit build, which is what ships, also
# puts them in the project's dist/.
set(VEMO_DIST_DIR "${CMAKE_BINARY_DIR}/dist" CACHE PATH "where this build puts the finished programs")
if(VEMO_ARCH STREQUAL "i686")
  set(VEMO_SHIPPED_DIST_DIR "${CMAKE_SOURCE_DIR}/dist" CACHE PATH "where the shipped (32-bit) programs are put")
  set(VEMO_MANIFEST_ARCH x86)
else()
  set(VEMO_SHIPPED_DIST_DIR "" CACHE PATH "where the shipped (32-bit) programs are put; empty for this build")
  set(VEMO_MANIFEST_ARCH amd64)
endif()

# vemo_program(target): the program's manifest (administrator rights, common controls 6) as
# resource 1 of type 24; stripped into the dist folders after each build. The linked program stays
# unstripped in the build folder, a twin whose symbols the program checks read
# (tests/e2e/test_programs.py).
function(vemo_program target)
  set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  configure_file("${CMAKE_SOURCE_DIR}/common/res/program.manifest.in" "${manifest}" @ONLY)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc")
  file(WRITE "${rc}" "1 24 \"${target}.manifest\"\n")
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${manifest}")
  target_sources(${target} PRIVATE "${rc}")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(copies COMMAND ${CMAKE_COMMAND} -E make_directory "${VEMO_DIST_DIR}"
              COMMAND ${CMAKE_STRIP} --strip-all -o "${VEMO_DIST_DIR}/$<TARGET_FILE_NAME:${target}>" $<TARGET_FILE:${target}>)
  if(VEMO_SHIPPED_DIST_DIR)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory "${VEMO_SHIPPED_DIST_DIR}"
                       COMMAND ${CMAKE_COMMAND} -E copy "${VEMO_DIST_DIR}/$<TARGET_FILE_NAME:${target}>" "${VEMO_SHIPPED_DIST_DIR}/")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD ${copies} VERBATIM)
endfunction()
