# Debian's build flags, as dpkg-buildflags gives them with every hardening
# feature on (the strong stack protector, fortified string and memory
# functions, format checks, read-only relocations bound at start), so that
# the programs a package is made from are built as Debian builds its own.
# The build type keeps its say over -O and -g. Not in the sanitizer and
# fuzzing builds, whose run-times do their own checking.
# Where dpkg-buildflags is missing the build goes on without them, and takes
# them at the next configure once it is there.
option(TAVRIN_DEBIAN_BUILDFLAGS "Build with Debian's hardening flags from dpkg-buildflags" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(TAVRIN_DEBIAN_BUILDFLAGS AND NOT DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: building without Debian's hardening flags")
endif()

if(TAVRIN_DEBIAN_BUILDFLAGS AND DPKG_BUILDFLAGS AND NOT TAVRIN_SANITIZE AND NOT TAVRIN_FUZZ)
  set(tavrin_maint_options "hardening=+all")
  if(NOT "$ENV{DEB_BUILD_MAINT_OPTIONS}" STREQUAL "")
    set(tavrin_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run from the source tree: the -ffile-prefix-map it gives maps that to ".".
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${tavrin_maint_options}"
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      foreach(flag ${flags})
        if(flag MATCHES "^-D_FORTIFY_SOURCE")
          # Fortifying works only when optimizing; glibc warns otherwise.
          add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
        else()
          add_compile_options(${flag})
        endif()
      endforeach()
    endif()
  endforeach()
endif()
