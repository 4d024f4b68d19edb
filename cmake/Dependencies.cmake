# The static libraries that scripts/setup.sh builds into its cache for this build's target
# (VEMO_MINGW_PREFIX, from the toolchain file), as imported targets.
set(VEMO_DEPS_CACHE "/var/cache/vemo-deps" CACHE PATH "folder scripts/setup.sh builds the dependencies into")
set(VEMO_DEPS_PREFIX "" CACHE PATH "prefix of the dependencies (empty: the one setup.sh built last for this target)")
if(NOT VEMO_DEPS_PREFIX AND EXISTS "${VEMO_DEPS_CACHE}/deps-${VEMO_MINGW_PREFIX}.cmake")
  include("${VEMO_DEPS_CACHE}/deps-${VEMO_MINGW_PREFIX}.cmake")
  set(VEMO_DEPS_PREFIX "${VEMO_DEPS_PREFIX_FROM_SETUP}")
endif()
if(NOT VEMO_DEPS_PREFIX OR NOT EXISTS "${VEMO_DEPS_PREFIX}/lib/libcurl.a")
  message(FATAL_ERROR "Dependencies not found (VEMO_DEPS_PREFIX='${VEMO_DEPS_PREFIX}'): run scripts/setup.sh first")
endif()

function(vemo_import_library name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${VEMO_DEPS_PREFIX}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${VEMO_DEPS_PREFIX}/include")
endfunction()

vemo_import_library(deps::zlib libz.a)
vemo_import_library(deps::minizip libminizip.a)
set_property(TARGET deps::minizip APPEND PROPERTY INTERFACE_LINK_LIBRARIES deps::zlib)

vemo_import_library(deps::crypto libcrypto.a)
set_property(TARGET deps::crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32)
vemo_import_library(deps::ssl libssl.a)
set_property(TARGET deps::ssl APPEND PROPERTY INTERFACE_LINK_LIBRARIES deps::crypto)

vemo_import_library(deps::curl libcurl.a)
set_property(TARGET deps::curl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
# crypt32 and bcrypt are no known system libraries: libcurl's calls of them load them from the system
# folder at the first call (common/SystemImports.cpp), and their import libraries are not linked.
set_property(TARGET deps::curl APPEND PROPERTY INTERFACE_LINK_LIBRARIES deps::ssl deps::zlib ws2_32 system_imports)

vemo_import_library(deps::jsoncpp libjsoncpp.a)
vemo_import_library(deps::pugixml libpugixml.a)

vemo_import_library(deps::gtest libgtest.a)
vemo_import_library(deps::gtest_main libgtest_main.a)
set_property(TARGET deps::gtest_main APPEND PROPERTY INTERFACE_LINK_LIBRARIES deps::gtest)
vemo_import_library(deps::gmock libgmock.a)
set_property(TARGET deps::gmock APPEND PROPERTY INTERFACE_LINK_LIBRARIES deps::gtest)

# stb is header-only: Debian's libstb-dev puts the headers in their own folder.
find_path(VEMO_STB_INCLUDE stb_image.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VEMO_STB_INCLUDE)
  message(FATAL_ERROR "stb_image.h not found (Debian package libstb-dev)")
endif()
add_library(deps::stb INTERFACE IMPORTED GLOBAL)
set_target_properties(deps::stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${VEMO_STB_INCLUDE}")
