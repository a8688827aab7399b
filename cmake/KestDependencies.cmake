# Every dependency is a Debian package (scripts/install-deps). Libraries without
# a CMake config get an imported target here so the rest of the tree links by
# name. A package is looked for here once a library links it; test-only
# packages are looked for by the tests that link them.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED)

find_path(IRRLICHT_INCLUDE_DIR irrlicht.h PATH_SUFFIXES irrlicht REQUIRED)
find_library(IRRLICHT_LIBRARY NAMES Irrlicht REQUIRED)
add_library(Irrlicht::Irrlicht UNKNOWN IMPORTED)
set_target_properties(Irrlicht::Irrlicht PROPERTIES
  IMPORTED_LOCATION "${IRRLICHT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${IRRLICHT_INCLUDE_DIR}"
  # Irrlicht's headers are not warning-clean under our flags.
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${IRRLICHT_INCLUDE_DIR}")
# Irrlicht's headers alone, for layers that use its types and interfaces but
# never create a device (the shader layer and the tools built on it).
add_library(Irrlicht::Headers INTERFACE IMPORTED)
set_target_properties(Irrlicht::Headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${IRRLICHT_INCLUDE_DIR}"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${IRRLICHT_INCLUDE_DIR}")

find_path(INIPARSER_INCLUDE_DIR iniparser.h PATH_SUFFIXES iniparser REQUIRED)
find_library(INIPARSER_LIBRARY NAMES iniparser REQUIRED)
add_library(Kest::iniparser UNKNOWN IMPORTED)
set_target_properties(Kest::iniparser PROPERTIES
  IMPORTED_LOCATION "${INIPARSER_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${INIPARSER_INCLUDE_DIR}")


# Music: mp3 decoding and the audio output.
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
add_library(Kest::mpg123 ALIAS PkgConfig::MPG123)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
add_library(Kest::openal ALIAS PkgConfig::OPENAL)

find_package(glslang CONFIG REQUIRED)
find_package(spirv_cross_core CONFIG REQUIRED)
find_package(spirv_cross_glsl CONFIG REQUIRED)
# The script host.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.3)
add_library(Kest::lua ALIAS PkgConfig::LUA)
# COLLADA FX effect files.
find_package(pugixml CONFIG REQUIRED)

if(KEST_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KEST_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
