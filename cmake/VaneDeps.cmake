# System libraries, all from Debian packages, found through pkg-config.
pkg_check_modules(VANE_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(VANE_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(VANE_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(VANE_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(VANE_WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(VANE_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(VANE_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(VANE_TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(VANE_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(VANE_MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(VANE_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(VANE_EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(VANE_GLES REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(VANE_SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The X display SDL opens: its broken connection is the engine's to handle.
pkg_check_modules(VANE_X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(VANE_OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VANE_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(VANE_PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(VANE_GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0)
find_path(VANE_UTHASH_INCLUDE uthash.h REQUIRED)

add_library(vane::deps::core INTERFACE IMPORTED)
target_link_libraries(vane::deps::core INTERFACE PkgConfig::VANE_ZLIB PkgConfig::VANE_MINIZIP
  PkgConfig::VANE_TINYXML2 PkgConfig::VANE_PLIST PkgConfig::VANE_XXHASH)
target_include_directories(vane::deps::core INTERFACE ${VANE_UTHASH_INCLUDE})

# GLES 2.0 headers only: the context Mesa hands out is newer, and no ES 3 call may slip in.
add_library(vane::deps::gles INTERFACE IMPORTED)
target_link_libraries(vane::deps::gles INTERFACE PkgConfig::VANE_GLES PkgConfig::VANE_EGL)

add_library(vane::deps::images INTERFACE IMPORTED)
target_link_libraries(vane::deps::images INTERFACE PkgConfig::VANE_PNG PkgConfig::VANE_JPEG
  PkgConfig::VANE_TIFF PkgConfig::VANE_WEBP PkgConfig::VANE_ZLIB)

add_library(vane::deps::text INTERFACE IMPORTED)
target_link_libraries(vane::deps::text INTERFACE PkgConfig::VANE_FREETYPE PkgConfig::VANE_FONTCONFIG)

add_library(vane::deps::audio INTERFACE IMPORTED)
# The desktop's sound server tells of other applications' streams and calls.
target_link_libraries(vane::deps::audio INTERFACE PkgConfig::VANE_OPENAL PkgConfig::VANE_SNDFILE PkgConfig::VANE_PULSE)

# The movie player: decoding through GStreamer's playback pipeline.
add_library(vane::deps::video INTERFACE IMPORTED)
target_link_libraries(vane::deps::video INTERFACE PkgConfig::VANE_GSTREAMER)

add_library(vane::deps::platform INTERFACE IMPORTED)
target_link_libraries(vane::deps::platform INTERFACE PkgConfig::VANE_SDL2 PkgConfig::VANE_X11 PkgConfig::VANE_EGL
  PkgConfig::VANE_GLES PkgConfig::VANE_PNG PkgConfig::VANE_JPEG vane::deps::text)
