# How every target of the project is declared: one place sets the include
# folder a library exports and the warnings its own sources are built with.

option(TAVRIN_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)
set(TAVRIN_SANITIZE "" CACHE STRING
    "Build everything with sanitizers: empty, address,undefined, or thread")

# Every report ends the test it happens in.
if(TAVRIN_SANITIZE)
  add_compile_options(-fsanitize=${TAVRIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TAVRIN_SANITIZE})
endif()

set(TAVRIN_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wconversion
    # Clang's -Wconversion also takes in sign conversions, which GCC's leaves
    # out for C++; the set is GCC's (clang builds only the fuzz targets).
    $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>)

# The warnings for a target's own sources; they do not leak to its users.
function(tavrin_warnings target)
  target_compile_options(${target} PRIVATE ${TAVRIN_WARNINGS} $<$<BOOL:${TAVRIN_WERROR}>:-Werror>)
endfunction()

# tavrin_library(NAME SOURCES... [PRIVATE_INCLUDE folder] [PUBLIC deps...] [PRIVATE deps...])
# A static library of this folder's sources; its headers are this folder's,
# and a library that links it sees them and nothing else of it. The headers
# in PRIVATE_INCLUDE (a folder below this one) are for its own sources only.
function(tavrin_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRIVATE_INCLUDE" "PUBLIC;PRIVATE")
  add_library(${name} STATIC ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_PRIVATE_INCLUDE)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${arg_PRIVATE_INCLUDE})
  endif()
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  tavrin_warnings(${name})
endfunction()

# tavrin_program(NAME SOURCES... [PRIVATE deps...])
function(tavrin_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PRIVATE")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_PRIVATE})
  tavrin_warnings(${name})
endfunction()
