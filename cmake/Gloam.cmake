# Shared build helpers.

macro(gloam_find_dependencies)
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  find_package(ZLIB REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
  pkg_check_modules(PIXMAN IMPORTED_TARGET pixman-1)
  # Tests, benchmarks and the demo generator encode their Ogg Vorbis sounds.
  pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
  find_package(GTest)
  find_package(benchmark)
endmacro()

# gloam_platform_library(NAME LAYERS...)
# A platform layer: every .cpp of the calling folder, the repository root on
# the include path, the layers below it public.  The system libraries it
# wraps (SDL, FreeType, libav ...) are linked PRIVATE by the folder, so
# nothing above the platform can include their headers.
function(gloam_platform_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# Every library target of the tree that tests and benchmarks link against.
function(gloam_all_libraries out)
  set(libs)
  foreach(t game_core installer_core engine squirrel platform_dshow platform_dsound platform_d3d8
            platform_ddraw platform_window platform_gdi platform_os)
    if(TARGET ${t})
      list(APPEND libs ${t})
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
