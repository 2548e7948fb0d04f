# SPDX-License-Identifier: MIT
# Warnings, sanitizers and hardening shared by every target of the project.

# tevrin_target_warnings(<target>): the project's warning set. -Werror comes
# from CMAKE_COMPILE_WARNING_AS_ERROR (the 'ci' preset turns it on), so the
# flags here stay valid for every compiler.
function(tevrin_target_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
endfunction()

if(TEVRIN_SANITIZE)
  if(MSVC)
    add_compile_options(/fsanitize=${TEVRIN_SANITIZE})
  else()
    add_compile_options(-fsanitize=${TEVRIN_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TEVRIN_SANITIZE})
  endif()
endif()

# Hardening, as Debian builds its libraries, for GCC and Clang on ELF
# platforms: stack canaries in functions with arrays or address-taken locals
# (-fstack-protector-strong), the libc functions' object-size checks where the
# code is optimised (_FORTIFY_SOURCE needs it, and the sanitizers do the same
# checks their own way), and the dynamic relocations resolved at load time
# and then made read-only (-z relro -z now). A _FORTIFY_SOURCE in the user's
# flags is left as given; otherwise the compiler's own default is replaced,
# so that the level is the same everywhere. MinGW-w64 is left out: its stack
# protector needs libssp, and RELRO is an ELF notion.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  add_compile_options(-fstack-protector-strong)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  if(NOT TEVRIN_SANITIZE AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}" MATCHES "_FORTIFY_SOURCE")
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

if(MINGW)
  # Link libgcc, libstdc++ and winpthread statically so that the DLL and the
  # programs import only system DLLs.
  add_link_options(-static)
endif()
