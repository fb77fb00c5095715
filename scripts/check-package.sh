#!/usr/bin/env bash
# Makes the Debian package in a build folder (cpack -G DEB) and checks it without
# touching the system: its control data (dpkg-deb -I), its files (dpkg-deb -c),
# lintian, the menu entry (desktop-file-validate) and the AppStream metainfo
# (appstreamcli validate --no-net); then it unpacks the package into a temporary
# folder and runs the programs from there (build/bin/test_package): brisktune-cli
# converts, and brisktune lists the files it is given.
#   scripts/check-package.sh [BUILD_DIR]     (default: build, configured with the tests)
# ctest runs it as the test PackageCheck (label "package").
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
fail() { echo "check-package: $*" >&2; exit 1; }

for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli man readelf; do
  command -v "$tool" >/dev/null || fail "$tool is needed: scripts/install-deps.sh --tests installs it"
done
grep -qx 'BRISKTUNE_TESTS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && [[ -f "$build/CPackConfig.cmake" ]] ||
  fail "$build is not a build folder configured with the tests (run scripts/build.sh -DBRISKTUNE_TESTS=ON)"
cmake --build "$build" --target test_package brisktune_list_probe >/dev/null

# The package. cpack builds what is out of date first.
rm -f "$build"/brisktune_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack -G DEB failed"; }
shopt -s nullglob
debs=("$build"/brisktune_*.deb)
[[ ${#debs[@]} -eq 1 ]] || fail "expected one brisktune_*.deb in $build, found ${#debs[@]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[[ "$(basename "$deb")" == "brisktune_${version}_amd64.deb" ]] || fail "unexpected file name $(basename "$deb")"
echo "check-package: $deb"
dpkg-deb -I "$deb"

# Depends: the libraries dpkg-shlibdeps found, plus the decoder and the font. Names
# are compared without their versions and alternatives.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | sort -u)
for need in libmp3lame0 faad fonts-dejavu-core libqt6core6 libqt6gui6 libqt6widgets6 libc6; do
  grep -qx "$need" <<<"$names" || fail "Depends lacks $need: $depends"
done
[[ "$(dpkg-deb -f "$deb" Package)" == brisktune && "$(dpkg-deb -f "$deb" Architecture)" == amd64 ]] ||
  fail "not the brisktune package for amd64"

# Every file, with its kind and mode ('l' lines: the link's target).
contents=$(dpkg-deb -c "$deb" | awk '{ mode = $1; $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print mode, $0 }')
expected=(
  "-rwxr-xr-x ./usr/lib/brisktune/brisktune"
  "-rwxr-xr-x ./usr/lib/brisktune/brisktune-cli"
  "-rw-r--r-- ./usr/lib/brisktune/tonekit.so"
  "-rw-r--r-- ./usr/lib/brisktune/lame_enc.so"
  "lrwxrwxrwx ./usr/lib/brisktune/faad -> /usr/bin/faad"
  "lrwxrwxrwx ./usr/bin/brisktune -> ../lib/brisktune/brisktune"
  "lrwxrwxrwx ./usr/bin/brisktune-cli -> ../lib/brisktune/brisktune-cli"
  "-rw-r--r-- ./usr/share/applications/org.brisktune.Brisktune.desktop"
  "-rw-r--r-- ./usr/share/metainfo/org.brisktune.Brisktune.metainfo.xml"
  "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/brisktune.svg"
  "-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/brisktune.png"
  "-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/brisktune.png"
  "-rw-r--r-- ./usr/share/man/man1/brisktune.1.gz"
  "-rw-r--r-- ./usr/share/man/man1/brisktune-cli.1.gz"
  "-rw-r--r-- ./usr/share/bash-completion/completions/brisktune-cli"
  "-rw-r--r-- ./usr/share/doc/brisktune/copyright"
  "-rw-r--r-- ./usr/share/doc/brisktune/changelog.gz"
)
for line in "${expected[@]}"; do
  grep -qxF -- "$line" <<<"$contents" || fail "the package lacks: $line"$'\n'"$contents"
done
# Nothing else but folders: in particular not the installer (setup) nor a copy of faad.
extra=$(grep -v '^d' <<<"$contents" | grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
[[ -z "$extra" ]] || fail "the package holds files it should not:"$'\n'"$extra"

# lintian: errors fail the check; warnings are shown.
lintian --fail-on error "$deb" ||
  fail "lintian reports errors for $deb"

root=$(mktemp -d "${TMPDIR:-/tmp}/brisktune package \"root\" XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

entry="$root/usr/share/applications/org.brisktune.Brisktune.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"
mime_types='audio/aac;audio/mp4;audio/x-m4a;audio/x-m4b;audio/x-m4r;video/mp4;video/3gpp;video/3gpp2;audio/3gpp;audio/3gpp2;'
grep -qxF "MimeType=$mime_types" "$entry" || fail "the menu entry's MimeType is not $mime_types"
# Each a type of shared-mime-info (which appstream needs), or one of its aliases, and
# the metainfo provides the same types.
for type in ${mime_types//;/ }; do
  [[ -f /usr/share/mime/$type.xml ]] || grep -q "^$type " /usr/share/mime/aliases ||
    fail "shared-mime-info knows no type $type"
done
provided=$(sed -n 's:^ *<mediatype>\(.*\)</mediatype>$:\1;:p' "$root/usr/share/metainfo/org.brisktune.Brisktune.metainfo.xml" | tr -d '\n')
[[ "$provided" == "$mime_types" ]] || fail "the metainfo provides $provided, not $mime_types"
grep -qx 'Exec=brisktune %F' "$entry" || fail "the menu entry does not pass the files to brisktune"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.brisktune.Brisktune.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"
for page in brisktune brisktune-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "man page $page(1): $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" ||
    fail "man page $page(1) shows no NAME section"
done
# The completion offers the options, the bitrates, the choices for an existing MP3, and
# the media files and folders.
completion_folder=$(mktemp -d "${TMPDIR:-/tmp}/brisktune completion XXXXXX")
mkdir "$completion_folder/sub" && (cd "$completion_folder" && touch a.M4A b.txt c.aac d.m4b e.M4R f.3gp g.3G2 h.3gpp i.m4v)
completions=$(cd "$completion_folder" && LC_ALL=C bash -c '
  source /usr/share/bash-completion/bash_completion && source "$1" || exit 1
  offer() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            COMPREPLY=(); _brisktune_cli; printf "%s\n" "${COMPREPLY[*]}" | tr " " "\n" | sort | tr "\n" " "; echo; }
  offer brisktune-cli -b ""; offer brisktune-cli -; offer brisktune-cli --existing ""; offer brisktune-cli ""' _ \
  "$root/usr/share/bash-completion/completions/brisktune-cli")
rm -rf "$completion_folder"
[[ "$completions" == $'128 256 32 64 \n-- --album-gain --existing --fat-names --help --keep-folders --max-chapter-minutes --no-tags --split-chapters --version -b -h -j -o -q -r \nnumber replace skip \na.M4A c.aac d.m4b e.M4R f.3gp g.3G2 sub ' ]] ||
  fail "the bash completion of brisktune-cli offers:"$'\n'"$completions"
# The programs find tonekit.so beside themselves, and nowhere else (an empty entry
# would search the current folder).
for program in brisktune brisktune-cli; do
  runpath=$(readelf -d "$root/usr/lib/brisktune/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [[ "$runpath" == '$ORIGIN' ]] || fail "$program's RUNPATH is '$runpath', not \$ORIGIN"
done

# The programs, run from the unpacked package.
BRISKTUNE_PACKAGE_ROOT="$root" "$build/bin/test_package" || fail "the unpacked package's programs failed"
echo "check-package: $deb passes"
