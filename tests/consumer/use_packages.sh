#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Uses the packages of `cmake --workflow --preset package` as their users
# would, building the consumer project (tests/consumer/project) against them.
#
#   tests/consumer/use_packages.sh debian  <package-dir> <work-dir>
#       lintian (no error or warning but the first upload's), no maintainer
#       scripts, the split and the dependencies of the Debian packages, all
#       unpacked into a scratch root, the consumer built there with
#       find_package and with pkg-config, and run, the library's hardening,
#       and a library address resolved to a source line through the -dbgsym
#       package. As root, also
#       installs them with apt (none may be installed before), builds and runs
#       the consumer and resolves the address against the installed packages,
#       then removes and purges them, checking that nothing stays behind.
#   tests/consumer/use_packages.sh source  <package-dir> <work-dir> <git-checkout>
#       the source archive holds exactly the files that git tracks.
#   tests/consumer/use_packages.sh windows <package-dir> <work-dir>
#       the Windows zip unpacked (with the HTML reference, the licence, the
#       README and the change log), the consumer cross-built against it with
#       MinGW-w64 and find_package (the DLL copied beside it by CMake) and
#       with pkg-config, and run under Wine (WINEPREFIX as the caller sets it).
#
# Run from the source tree's root. Prints what it checks; fails on the first
# thing that is not as it should be.
set -euo pipefail

fail() {
  echo "error: $*" >&2
  exit 1
}

# one_file <pattern>: the one file in the package directory that matches.
one_file() {
  local found=("$packages"/$1)
  [[ ${#found[@]} -eq 1 && -f ${found[0]} ]] || fail "expected one $1 in $packages, found: ${found[*]}"
  echo "${found[0]}"
}

# configure_consumer <build-dir> <cmake-args...>: configures the consumer
# project in a new build directory.
configure_consumer() {
  local build="$1"
  shift
  rm -rf "$build"
  cmake -S tests/consumer/project -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$build.log" 2>&1 ||
    { cat "$build.log"; fail "the consumer project does not configure against the package"; }
}

# build_consumer <build-dir> [<target>]: builds the configured project.
build_consumer() {
  cmake --build "$1" ${2:+--target "$2"} >>"$1.log" 2>&1 || { cat "$1.log"; fail "the consumer project does not build"; }
}

# expect_ok <program> [<runner>...]: runs the program (through the runner,
# if given), which must succeed and say "ok".
expect_ok() {
  local program="$1" output
  shift
  output="$("$@" "$program" 2>&1)" || fail "$(basename "$program") failed: $output"
  output="${output%$'\r'}"
  [[ $output == ok:* ]] || fail "$(basename "$program") printed: $output"
  echo "  $(basename "$program"): $output"
}

check_debian() {
  local runtime dev dbgsym doc
  runtime="$(one_file 'libtevrin[0-9]*_*.deb')"
  dev="$(one_file 'libtevrin-dev_*.deb')"
  dbgsym="$(one_file 'libtevrin[0-9]*-dbgsym_*.ddeb')"
  doc="$(one_file 'libtevrin-doc_*_all.deb')"
  debs=("$runtime" "$dev" "$dbgsym" "$doc")

  # Lintian's only warnings are that a first upload closes no bug report
  # (these packages go into no archive), one for each package with a
  # changelog.
  echo "lintian (fails on any error or warning but the first upload's):"
  local report unexpected
  report="$(lintian "${debs[@]}" 2>&1 | grep -v '^running with root privileges')" || true
  [[ -z $report ]] || echo "$report"
  unexpected="$(grep -E '^[EW]: ' <<<"$report" | grep -v ': initial-upload-closes-no-bugs ')" || true
  [[ -z $unexpected ]] || fail "lintian: $unexpected"

  # No maintainer scripts: the loader's cache is updated through the ldconfig
  # trigger, and nothing keeps a removed package's state.
  local deb members
  for deb in "${debs[@]}"; do
    members="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')"
    ! grep -Eq '(^| )(preinst|postinst|prerm|postrm|config)( |$)' <<<"$members" ||
      fail "$(basename "$deb") has maintainer scripts: $members"
  done

  # Debian's split: the runtime package holds the versioned library only;
  # the -dev package holds the rest and depends on exactly that build of it.
  local runtime_name runtime_version abi runtime_files dev_files
  runtime_name="$(dpkg-deb -f "$runtime" Package)"
  runtime_version="$(dpkg-deb -f "$runtime" Version)"
  abi="${runtime_name#libtevrin}"
  runtime_files="$(dpkg-deb -c "$runtime")"
  dev_files="$(dpkg-deb -c "$dev")"
  grep -q "/libtevrin\.so\.${abi//./\\.} -> " <<<"$runtime_files" || fail "$runtime_name lacks libtevrin.so.$abi"
  ! grep -E '\.h$|/libtevrin\.so( |$)|\.pc$|\.cmake$' <<<"$runtime_files" || fail "$runtime_name holds development files"
  for file in '/include/tevrin/strings\.h$' '/libtevrin\.so -> ' '/cmake/Tevrin/TevrinConfig\.cmake$' '/pkgconfig/tevrin\.pc$'; do
    grep -Eq "$file" <<<"$dev_files" || fail "libtevrin-dev lacks $file"
  done
  ! grep -E '/libtevrin\.so\.[0-9.]+$' <<<"$dev_files" || fail "libtevrin-dev holds the shared library itself"
  local dev_depends runtime_depends
  dev_depends="$(dpkg-deb -f "$dev" Depends)"
  [[ $dev_depends == "$runtime_name (= $runtime_version)" ]] ||
    fail "libtevrin-dev depends on '$dev_depends', not on '$runtime_name (= $runtime_version)'"
  runtime_depends="$(dpkg-deb -f "$runtime" Depends)"
  [[ $runtime_depends == *libc6* && $runtime_depends == *libstdc++6* ]] ||
    fail "$runtime_name depends on '$runtime_depends'"
  grep -qx "libtevrin $abi $runtime_name (>= $runtime_version)" <<<"$(dpkg-deb -I "$runtime" shlibs)" ||
    fail "$runtime_name has no shlibs entry for libtevrin.so.$abi"
  grep -qx 'activate-noawait ldconfig' <<<"$(dpkg-deb -I "$runtime" triggers)" || fail "$runtime_name has no ldconfig trigger"
  # The debug information: for exactly this build of the library, found by
  # its build ID.
  local dbgsym_name dbgsym_depends build_id
  dbgsym_name="$(dpkg-deb -f "$dbgsym" Package)"
  [[ $dbgsym_name == "$runtime_name-dbgsym" ]] || fail "the debug-symbol package is called $dbgsym_name"
  dbgsym_depends="$(dpkg-deb -f "$dbgsym" Depends)"
  [[ $dbgsym_depends == "$runtime_name (= $runtime_version)" ]] ||
    fail "$dbgsym_name depends on '$dbgsym_depends', not on '$runtime_name (= $runtime_version)'"
  echo "$runtime_name $runtime_version: the shared library, depends on $runtime_depends"
  echo "libtevrin-dev: the development files, depends on $dev_depends"
  echo "$dbgsym_name: the library's debug information, depends on $dbgsym_depends"
  # The HTML reference, for every architecture, and nothing outside
  # /usr/share/doc.
  local doc_files
  doc_files="$(dpkg-deb -c "$doc" | awk '{ print $6 }' | grep -v '/$')"
  grep -qx '\./usr/share/doc/libtevrin-doc/html/index\.html' <<<"$doc_files" || fail "libtevrin-doc lacks html/index.html"
  ! grep -v '^\./usr/share/doc/libtevrin-doc/' <<<"$doc_files" || fail "libtevrin-doc holds files outside its /usr/share/doc folder"
  [[ $(dpkg-deb -f "$doc" Architecture) == all ]] || fail "libtevrin-doc is not for every architecture"
  echo "libtevrin-doc: the HTML reference, $(grep -c '\.html$' <<<"$doc_files") pages in /usr/share/doc/libtevrin-doc/html"

  # Unpacked as dpkg would install them, but into a scratch root.
  local root="$work/root"
  rm -rf "$root" && mkdir -p "$root"
  for deb in "${debs[@]}"; do
    dpkg-deb -x "$deb" "$root"
  done
  # Each package states its licence in Debian's machine-readable form (the
  # -dbgsym package's documentation is that of the runtime package).
  local package
  for package in "$runtime_name" libtevrin-dev "$dbgsym_name" libtevrin-doc; do
    grep -qx 'License: Expat' "$root/usr/share/doc/$package/copyright" ||
      fail "$package's copyright file names no Expat licence"
  done
  local library
  library="$(echo "$root"/usr/lib/*/"libtevrin.so.$abi")"
  [[ -f $library ]] || fail "no libtevrin.so.$abi under $root/usr/lib"
  build_id="$(readelf -n "$library" | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p')"
  [[ -n $build_id && $(dpkg-deb -f "$dbgsym" Build-Ids) == "$build_id" ]] ||
    fail "$dbgsym_name is not for the library's build ID '$build_id'"
  [[ -f $root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug ]] ||
    fail "$dbgsym_name has no debug file for build ID $build_id"
  check_hardening "$library"
  echo "a library address resolved through the unpacked debug information:"
  expect_source_line "$library" --debuginfo-path="$root/usr/lib/debug"
  configure_consumer "$work/debian-consumer" -DCMAKE_PREFIX_PATH="$root/usr"
  build_consumer "$work/debian-consumer"
  echo "the consumer, built against the unpacked packages:"
  expect_ok "$work/debian-consumer/consumer_cmake"
  expect_ok "$work/debian-consumer/consumer_pkgconfig"

  if [[ $EUID -eq 0 ]]; then
    install_remove_purge
  else
    echo "not root: the packages were not installed, removed and purged"
  fi
}

# check_hardening <library>: built as Debian hardens a library: read-only
# relocations resolved at load time (RELRO, BIND_NOW), stack canaries
# (a call of __stack_chk_fail) and the fortified libc functions (a __*_chk).
check_hardening() {
  local library="$1" dynamic symbols fortified
  grep -q '^ *GNU_RELRO ' <<<"$(readelf -lW "$library")" || fail "$(basename "$library") has no RELRO segment"
  dynamic="$(readelf -dW "$library")"
  grep -Eq '\(FLAGS\) +.*BIND_NOW|\(BIND_NOW\)' <<<"$dynamic" || fail "$(basename "$library") is not linked with -z now"
  symbols="$(nm -D --undefined-only "$library")"
  grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "$(basename "$library") has no stack protector"
  fortified="$(grep -o ' __[a-z_]*_chk@' <<<"$symbols" | grep -v __stack_chk_fail | tr -d ' @' | sort -u | tr '\n' ' ')"
  [[ -n $fortified ]] || fail "$(basename "$library") calls no fortified libc function"
  echo "$(basename "$library"): RELRO, BIND_NOW, stack protector, fortified ${fortified% }"
}

# expect_source_line <library> [<eu-addr2line option>...]: an exported
# function of the library resolves to a line of the library's sources; and
# without debug information (a scratch copy of the library alone, searched
# for nothing else) to none, so that the line comes from the debug
# information and not from the library.
expect_source_line() {
  local library="$1" symbol address line bare
  shift
  read -r address symbol < <(nm -D --defined-only "$library" | awk '$2 == "T" { print $1, $3; exit }')
  [[ -n $address ]] || fail "$(basename "$library") exports no function"
  line="$(eu-addr2line "$@" -e "$library" "0x$address")"
  [[ $line =~ /(include/tevrin|strings|arrays|lists|dispatch|lexer)/[a-z_]+\.(cpp|h):[1-9][0-9]*(:[0-9]+)?$ ]] ||
    fail "eu-addr2line resolves $symbol to '$line', not to a line of the library's sources"
  mkdir -p "$work/bare"
  cp "$library" "$work/bare/"
  bare="$(eu-addr2line --debuginfo-path="$work/bare" -e "$work/bare/$(basename "$library")" "0x$address")"
  [[ $bare == '??:0' ]] || fail "without its debug information $symbol resolves to '$bare'"
  echo "  $symbol (0x$address): $line"
}

# install_remove_purge: the packages installed with apt, used, removed and
# purged, checking that the ldconfig trigger updates the loader's cache each
# way and that nothing stays behind. Needs root, and no Tevrin package
# installed beforehand.
install_remove_purge() {
  local names=() deb package state
  for deb in "${debs[@]}"; do
    names+=("$(dpkg-deb -f "$deb" Package)")
  done
  for package in "${names[@]}"; do
    ! dpkg-query -W "$package" >/dev/null 2>&1 ||
      fail "$package is installed already: remove it first (apt-get purge ${names[*]})"
  done
  trap 'apt-get purge -y -qq "${names[@]}" >/dev/null 2>&1 || true' EXIT
  export DEBIAN_FRONTEND=noninteractive

  echo "apt-get install, remove and purge (${names[*]}):"
  apt-get install -y -qq --no-install-recommends "${debs[@]}" >"$work/apt-install.log" 2>&1 ||
    { cat "$work/apt-install.log"; fail "apt-get install failed"; }
  grep -q "libtevrin\.so\.$abi " <<<"$(ldconfig -p)" || fail "the loader's cache lacks libtevrin.so.$abi after installing"
  configure_consumer "$work/installed-consumer"
  build_consumer "$work/installed-consumer"
  echo "  installed; in the loader's cache; the consumer, built against the installed packages, without an rpath:"
  ! grep -Eq 'R(UN)?PATH' <<<"$(readelf -d "$work/installed-consumer/consumer_cmake")" || fail "the consumer has an rpath"
  expect_ok "$work/installed-consumer/consumer_cmake"
  expect_ok "$work/installed-consumer/consumer_pkgconfig"
  echo "  a library address resolved through the installed debug information:"
  expect_source_line "$(echo /usr/lib/*/"libtevrin.so.$abi")"

  apt-get remove -y -qq "${names[@]}" >"$work/apt-remove.log" 2>&1 || { cat "$work/apt-remove.log"; fail "apt-get remove failed"; }
  for package in "${names[@]}"; do
    state="$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" || state=""
    [[ -z $state || $state == un* ]] || fail "$package is in state '$state' after apt-get remove"
  done
  ! grep -q 'libtevrin\.so' <<<"$(ldconfig -p)" || fail "the loader's cache still lists libtevrin after removing"
  [[ -z $(compgen -G "/usr/lib/*/libtevrin.so*") ]] || fail "libtevrin.so left behind after apt-get remove"
  for package in "${names[@]}"; do
    [[ ! -e /usr/share/doc/$package ]] || fail "/usr/share/doc/$package left behind after apt-get remove"
  done
  echo "  removed: no package left in any state, nothing in the loader's cache"

  apt-get install -y -qq --no-install-recommends "${debs[@]}" >>"$work/apt-install.log" 2>&1 ||
    { cat "$work/apt-install.log"; fail "apt-get install failed the second time"; }
  apt-get purge -y -qq "${names[@]}" >"$work/apt-purge.log" 2>&1 || { cat "$work/apt-purge.log"; fail "apt-get purge failed"; }
  for package in "${names[@]}"; do
    ! dpkg-query -W "$package" >/dev/null 2>&1 || fail "$package is still known to dpkg after apt-get purge"
  done
  [[ -z $(compgen -G "/usr/lib/*/libtevrin.so*") && ! -e /usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug ]] ||
    fail "files left behind after apt-get purge"
  echo "  installed again and purged: nothing left"
  trap - EXIT
}

check_source() {
  local checkout="$1" archive
  archive="$(one_file 'tevrin-*.tar.gz')"
  diff <(tar -tzf "$archive" | grep -v '/$' | cut -d/ -f2- | sort) <(git -C "$checkout" ls-files | sort) ||
    fail "$(basename "$archive") differs from the files git tracks (<: only in the archive, >: only in git)"
  # What a user looks for first, at the top of the unpacked tree.
  local listing file
  listing="$(tar -tzf "$archive")"
  for file in LICENSE README.md CHANGELOG.md; do
    grep -qx "[^/]*/$file" <<<"$listing" || fail "$(basename "$archive") has no $file at its top"
  done
  echo "$(basename "$archive"): the $(git -C "$checkout" ls-files | wc -l) files that git tracks"
}

check_windows() {
  local zip unpacked
  zip="$(one_file 'tevrin-*-win64.zip')"
  rm -rf "$work/windows" && mkdir -p "$work/windows"
  (cd "$work/windows" && cmake -E tar xf "$zip")
  unpacked="$(echo "$work"/windows/tevrin-*)"
  for file in bin/tevrin.dll lib/libtevrin.dll.a include/tevrin/strings.h include/tevrin/export.h \
    lib/cmake/Tevrin/TevrinConfig.cmake lib/pkgconfig/tevrin.pc share/doc/Tevrin/html/index.html \
    LICENSE README.md CHANGELOG.md; do
    [[ -f $unpacked/$file ]] || fail "$(basename "$zip") lacks $file"
  done
  # The programs link the C++ runtime statically (as the DLL does), so that
  # tevrin.dll is the only DLL they need beside them.
  configure_consumer "$work/windows-consumer" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$unpacked" -DCMAKE_PREFIX_PATH="$unpacked" -DCMAKE_EXE_LINKER_FLAGS=-static
  # The CMake program's build copies the DLL it links beside it
  # ($<TARGET_RUNTIME_DLLS>); nothing else has put one there yet.
  build_consumer "$work/windows-consumer" consumer_cmake
  [[ -f $work/windows-consumer/tevrin.dll ]] || fail "the build did not put tevrin.dll beside consumer_cmake.exe"
  build_consumer "$work/windows-consumer"
  # Through the runner the tests use, which keeps Wine's services off the
  # output that is read here.
  local wine_run=(sh cmake/wine-run.sh "$(command -v wine)" "$(command -v wineserver)")
  echo "the consumer, cross-built against the unpacked zip, under Wine:"
  expect_ok "$work/windows-consumer/consumer_cmake.exe" "${wine_run[@]}"
  expect_ok "$work/windows-consumer/consumer_pkgconfig.exe" "${wine_run[@]}"
}

[[ $# -ge 3 ]] || fail "usage: $0 debian|source|windows <package-dir> <work-dir> [<git-checkout>]"
kind="$1"
packages="$(cd "$2" && pwd)"
mkdir -p "$3"
work="$(cd "$3" && pwd)"
case "$kind" in
  debian) check_debian ;;
  source) check_source "${4:?the source check needs the git checkout}" ;;
  windows) check_windows ;;
  *) fail "unknown package kind '$kind'" ;;
esac
