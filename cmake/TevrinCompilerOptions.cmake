# SPDX-License-Identifier: MIT
# Warnings and sanitizers shared by every target of the project.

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

if(MINGW)
  # Link libgcc, libstdc++ and winpthread statically so that the DLL and the
  # programs import only system DLLs.
  add_link_options(-static)
endif()
