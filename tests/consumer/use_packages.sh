#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Uses the packages of `cmake --workflow --preset package` as their users
# would, building the consumer project (tests/consumer/project) against them.
#
#   tests/consumer/use_packages.sh debian  <package-dir> <work-dir>
#       lintian (no error), the split and the dependencies of the two Debian
#       packages, both unpacked into a scratch root, the consumer built there
#       with find_package and with pkg-config, and run.
#   tests/consumer/use_packages.sh source  <package-dir> <work-dir> <git-checkout>
#       the source archive holds exactly the files that git tracks.
#   tests/consumer/use_packages.sh windows <package-dir> <work-dir>
#       the Windows zip unpacked, the consumer cross-built against it with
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
  local runtime dev field
  runtime="$(one_file 'libtevrin[0-9]*_*.deb')"
  dev="$(one_file 'libtevrin-dev_*.deb')"

  echo "lintian (fails on errors; warnings are listed):"
  lintian --fail-on error "$runtime" "$dev"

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
  echo "$runtime_name $runtime_version: the shared library, depends on $runtime_depends"
  echo "libtevrin-dev: the development files, depends on $dev_depends"

  # Unpacked as dpkg would install them, but into a scratch root.
  local root="$work/root"
  rm -rf "$root" && mkdir -p "$root"
  dpkg-deb -x "$runtime" "$root"
  dpkg-deb -x "$dev" "$root"
  # Each package states its licence in Debian's machine-readable form.
  local package
  for package in "$runtime_name" libtevrin-dev; do
    grep -qx 'License: Expat' "$root/usr/share/doc/$package/copyright" ||
      fail "$package's copyright file names no Expat licence"
  done
  configure_consumer "$work/debian-consumer" -DCMAKE_PREFIX_PATH="$root/usr"
  build_consumer "$work/debian-consumer"
  echo "the consumer, built against the unpacked packages:"
  expect_ok "$work/debian-consumer/consumer_cmake"
  expect_ok "$work/debian-consumer/consumer_pkgconfig"
}

check_source() {
  local checkout="$1" archive
  archive="$(one_file 'tevrin-*.tar.gz')"
  diff <(tar -tzf "$archive" | grep -v '/$' | cut -d/ -f2- | sort) <(git -C "$checkout" ls-files | sort) ||
    fail "$(basename "$archive") differs from the files git tracks (<: only in the archive, >: only in git)"
  # What a user looks for first, at the top of the unpacked tree.
  for file in LICENSE README.md CHANGELOG.md; do
    tar -tzf "$archive" | grep -qx "[^/]*/$file" || fail "$(basename "$archive") has no $file at its top"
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
    lib/cmake/Tevrin/TevrinConfig.cmake lib/pkgconfig/tevrin.pc LICENSE README.md CHANGELOG.md; do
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
