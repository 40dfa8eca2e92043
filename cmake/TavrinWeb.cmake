# The web edition, configured by scripts/build-web with emcmake: the modules
# the reader is made of, compiled to WebAssembly, and the site of web/.
#
# TAVRIN_HOST_TOOLS is a native build of this tree (-DBUILD_TESTING=OFF) that
# holds the font generator and the song compiler: they run at build time, so
# they cannot be WebAssembly. AdPlug and libbinio are found by pkg-config in
# the folder scripts/build-web builds them into (PKG_CONFIG_LIBDIR).

set(TAVRIN_HOST_TOOLS "" CACHE PATH "A native build of this tree that holds tavrin-vgafont and tavrin-songc")
if(NOT EXISTS "${TAVRIN_HOST_TOOLS}/console/vga/tavrin-vgafont" OR NOT EXISTS "${TAVRIN_HOST_TOOLS}/tools/songc/tavrin-songc")
  message(FATAL_ERROR "TAVRIN_HOST_TOOLS must name a native build with tavrin-vgafont and tavrin-songc (scripts/build-web makes one)")
endif()
add_executable(tavrin-vgafont IMPORTED GLOBAL)
set_target_properties(tavrin-vgafont PROPERTIES IMPORTED_LOCATION "${TAVRIN_HOST_TOOLS}/console/vga/tavrin-vgafont")
add_executable(tavrin-songc IMPORTED GLOBAL)
set_target_properties(tavrin-songc PROPERTIES IMPORTED_LOCATION "${TAVRIN_HOST_TOOLS}/tools/songc/tavrin-songc")

# Optimised across the modules at link time: the reader's module is a fifth
# smaller (bench/web/site_bench.mjs).
add_compile_options(-flto)
add_link_options(-flto)

find_package(PkgConfig REQUIRED)
pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)

set(BUILD_TESTING OFF)
add_subdirectory(base)
add_subdirectory(console)
add_subdirectory(palette)
add_subdirectory(text)
add_subdirectory(display)
add_subdirectory(music)
add_subdirectory(shell)
add_subdirectory(web)
