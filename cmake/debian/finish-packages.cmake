# SPDX-License-Identifier: MIT
# Run by cpack after the DEB generator (CPACK_POST_BUILD_SCRIPTS): finishes
# each Debian package as Debian ships one, rebuilding it with dpkg-deb.
#
# - CPack gives every package with a shared library under /usr/lib a
#   postinst and a postrm that call ldconfig, and has no switch to stop it.
#   The runtime package updates the loader's cache through its ldconfig
#   trigger instead (cmake/debian/triggers), so those two scripts are taken
#   out: no maintainer scripts, and `apt-get remove` leaves nothing behind
#   (a postrm would keep the package in state "rc" until purged). A
#   maintainer script other than CPack's ldconfig call stops the build.
# - CPack's -dbgsym package (a .ddeb) has md5sums that name the build
#   machine's paths, and no /usr/share/doc entry: it gets a right md5sums,
#   its documentation folder as a link to that of the package it depends on
#   (as debhelper makes it), and debug files that are not executable.
#
# Every package's md5sums and Installed-Size are made again from the files it
# holds (CPack counts the runtime package's library before stripping it).
cmake_minimum_required(VERSION 3.25)

find_program(TEVRIN_DPKG_DEB dpkg-deb)
if(NOT TEVRIN_DPKG_DEB)
  message(FATAL_ERROR "The Debian packages are finished with dpkg-deb (Debian: apt-get install dpkg)")
endif()

# The scripts CPack writes, and nothing else, may be taken out.
set(cpack_postinst "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"configure\" ]; then\n\tldconfig\nfi\n")
set(cpack_postrm "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"remove\" ]; then\n\tldconfig\nfi\n")

# run(<command>...): runs a command, stopping the build if it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "finishing the Debian packages: '${command}' failed (${rc}):\n${out}")
  endif()
endfunction()

foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package_file MATCHES "\\.d?deb$")
    continue()
  endif()
  get_filename_component(package_dir ${package_file} DIRECTORY)
  get_filename_component(name ${package_file} NAME)
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/finish/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  run(${TEVRIN_DPKG_DEB} --raw-extract ${package_file} ${tree})

  foreach(script IN ITEMS postinst postrm)
    if(EXISTS ${tree}/DEBIAN/${script})
      file(READ ${tree}/DEBIAN/${script} text)
      if(NOT text STREQUAL cpack_${script})
        message(FATAL_ERROR "${name} has a ${script} other than CPack's ldconfig call:\n${text}")
      endif()
      file(REMOVE ${tree}/DEBIAN/${script})
    endif()
  endforeach()

  file(STRINGS ${tree}/DEBIAN/control package REGEX "^Package: ")
  string(REGEX REPLACE "^Package: " "" package "${package}")
  if(package MATCHES "^(.+)-dbgsym$")
    set(parent ${CMAKE_MATCH_1})
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${parent} ${tree}/usr/share/doc/${package} SYMBOLIC)
    file(GLOB_RECURSE debug_files ${tree}/usr/lib/debug/*.debug)
    foreach(debug_file IN LISTS debug_files)
      file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
  endif()

  # md5sums: every regular file outside DEBIAN, by its path in the package.
  # Installed-Size, as dpkg-gencontrol counts it: each regular file's size in
  # KiB rounded up, and 1 for every other entry.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
  list(FILTER entries EXCLUDE REGEX "^DEBIAN(/|$)")
  list(SORT entries)
  set(sums "")
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK ${tree}/${entry} OR IS_DIRECTORY ${tree}/${entry})
      math(EXPR kib "${kib} + 1")
    else()
      file(MD5 ${tree}/${entry} sum)
      string(APPEND sums "${sum}  ${entry}\n")
      file(SIZE ${tree}/${entry} size)
      math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    endif()
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")

  file(REMOVE ${package_file})
  run(${TEVRIN_DPKG_DEB} --root-owner-group --build ${tree} ${package_dir}/${name})
  file(REMOVE_RECURSE ${tree})
  message(STATUS "Debian package finished: ${package_dir}/${name}")
endforeach()
