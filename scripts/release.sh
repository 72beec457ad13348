#!/usr/bin/env bash
# Makes fourstroke's releases in dist/ (made afresh), installing what is missing first:
#   fourstroke_<version>_<arch>.deb   the Debian package: CPack's DEB generator over the same
#                                     `cmake --install` rules, from a Release build in
#                                     build-release/, checked by lintian
#   fourstroke-web-<version>.zip      the site (scripts/web.sh build) in a folder
#                                     fourstroke-web-<version>/, for any static web space
#   fourstroke-<version>.html         the site as one file that runs offline
#   fourstroke-<version>.tar.gz       the source: git archive of HEAD
#   SHA256SUMS                        the sums of the four
# It ends by listing them with their sizes in bytes ("Made in dist/:"): the release sizes are
# read there, not copied into the documents, where they would go stale.
# The version is CMake's project(VERSION ...). FOURSTROKE_MAINTAINER="Name <address>" names who
# maintains the package (kept in build-release/ for later runs).
#
#   scripts/release.sh --check   makes them, then installs the package on this machine with
#                                dpkg -i (as root, or through sudo), checks the installed
#                                program, its manual page and its menu entry, removes and
#                                purges it and checks that nothing is left behind; then opens
#                                the site from the zip and the one-file build in Chromium.
#                                An installed fourstroke package is removed first.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
# Everything it makes readable by all, as a package's folders and a web space's files must be
# (the folders CPack and cmake --install create follow the umask alone).
umask 022
check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *)
    echo "usage: scripts/release.sh [--check]" >&2
    exit 2
    ;;
esac
[ $# -le 1 ] || { echo "usage: scripts/release.sh [--check]" >&2; exit 2; }

fail() {
  echo "release.sh: $*" >&2
  exit 1
}

# Runs a command with its output kept back, shown only when it fails.
quietly() {
  local what="$1" log
  shift
  log="$(mktemp)"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    fail "$what failed (its output is above)"
  fi
  rm -f "$log"
}

scripts/install-deps.sh release
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  fail "the source archive is made with git archive: run this in a clone of the repository"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "Note: there are uncommitted changes; the builds have them, the source archive (HEAD) not."
fi

# The package's build: Release, no tests or benchmarks, with Debian's hardening flags.
echo "== the package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
quietly "configuring build-release/" \
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DFOURSTROKE_TESTS=OFF \
    -DFOURSTROKE_BENCH=OFF ${FOURSTROKE_MAINTAINER:+"-DFOURSTROKE_MAINTAINER=$FOURSTROKE_MAINTAINER"} \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
quietly "the release build" cmake --build build-release -j"$(nproc)"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build-release/CPackConfig.cmake)"
[ -n "$version" ] || fail "no version in build-release/CPackConfig.cmake"
arch="$(dpkg --print-architecture)"
deb="fourstroke_${version}_${arch}.deb"
rm -rf "build-release/$deb" build-release/_CPack_Packages
quietly "cpack" bash -c 'cd build-release && cpack -G DEB'
[ -f "build-release/$deb" ] || fail "cpack made no build-release/$deb"

rm -rf dist
mkdir dist
cp "build-release/$deb" dist/
# lintian: no error; any warning is shown (docs/development.md, Making the releases, says
# what lintian finds in the package).
set +e
lintian --info --fail-on error "dist/$deb" 2>&1 | grep -v '^running with root privileges'
lintian_status="${PIPESTATUS[0]}"
set -e
[ "$lintian_status" -eq 0 ] || fail "lintian found errors in dist/$deb"
echo "lintian dist/$deb: no errors"

echo "== the site"
quietly "the site's build (scripts/web.sh build)" scripts/web.sh build
[ -f build-web/index.html ] || fail "scripts/web.sh build made no build-web/index.html"
# The served site is every file of build-web/ but the one-file build, and a source archive only
# when the page links to it.
stage="build-release/site"
site="fourstroke-web-$version"
rm -rf "$stage"
mkdir -p "$stage"
cp -a build-web "$stage/$site"
rm -f "$stage/$site/fourstroke.html"
for archive in "$stage/$site"/*-source.tar.gz; do
  [ -e "$archive" ] || continue
  grep -qF "$(basename "$archive")" build-web/index.html || rm -f "$archive"
done
# Readable by a web server whatever the umask of the build was.
find "$stage" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
(cd "$stage" && zip -q -r -X -9 "$root/dist/$site.zip" "$site")

echo "== the source"
git archive --format=tar.gz --prefix="fourstroke-$version/" -o "dist/fourstroke-$version.tar.gz" HEAD

[ -f build-web/fourstroke.html ] ||
  fail "build-web/fourstroke.html is missing: the site's build made no one-file build, so" \
       "dist/ has no fourstroke-$version.html and no SHA256SUMS"
cp build-web/fourstroke.html "dist/fourstroke-$version.html"

artefacts=("$deb" "$site.zip" "fourstroke-$version.html" "fourstroke-$version.tar.gz")
(cd dist && sha256sum "${artefacts[@]}" >SHA256SUMS && chmod 644 "${artefacts[@]}" SHA256SUMS)
echo "Made in dist/:"
for file in "${artefacts[@]}" SHA256SUMS; do
  printf '  %-34s %8s bytes\n' "$file" "$(stat -c %s "dist/$file")"
done

$check || exit 0

# --- The check ------------------------------------------------------------------------------

echo "== installing dist/$deb"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
work="$(mktemp -d)"
installed=false
cleanup() {
  if $installed; then $sudo dpkg -P fourstroke >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

[ "$(dpkg-deb -f "dist/$deb" Package)" = fourstroke ] || fail "the package is not named fourstroke"
[ "$(dpkg-deb -f "dist/$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb -f "dist/$deb" Architecture)" = "$arch" ] || fail "the package is not for $arch"
dpkg-deb -f "dist/$deb" Depends | grep -q 'libsdl2' ||
  fail "the package's dependencies do not name SDL2: $(dpkg-deb -f "dist/$deb" Depends)"

# The files the package holds (not its folders), as installed paths.
dpkg-deb --fsys-tarfile "dist/$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p' | sort >"$work/files"

if dpkg-query -W -f='${Status}\n' fourstroke 2>/dev/null | grep -qv 'not-installed'; then
  echo "Removing the installed fourstroke $(dpkg-query -W -f='${Version}' fourstroke) first"
  $sudo dpkg -P fourstroke >/dev/null
fi
while read -r file; do
  [ ! -e "$file" ] || fail "$file is there already and belongs to no package: move it away first"
done <"$work/files"

# What is on the machine before: dpkg's database and the trees a package may write.
snapshot() {
  find /usr /etc /var/lib/dpkg -xdev -path /var/lib/dpkg/triggers -prune -o -print 2>/dev/null |
    grep -v '^/var/lib/dpkg/\(status\|available\|diversions\|statoverride\|lock\|[^/]*-old\)' |
    sort
}
snapshot >"$work/before"
# Every file of the package, also where dpkg is set to leave out manual pages or documents.
$sudo dpkg -i --path-include='/usr/share/man/*' --path-include='/usr/share/doc/*' "dist/$deb" \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i dist/$deb failed"; }
installed=true
while read -r file; do
  [ -f "$file" ] || fail "$file is not installed"
done <"$work/files"

# The installed program alone: a clean environment, in a folder of its own.
clean=(env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8)
[ "$("${clean[@]}" sh -c 'command -v fourstroke')" = /usr/bin/fourstroke ] ||
  fail "fourstroke is not /usr/bin/fourstroke on the PATH"
said="$("${clean[@]}" fourstroke --version)"
[ "$said" = "fourstroke $version" ] || fail "fourstroke --version says \"$said\""
echo "fourstroke --version: $said"

# A short run through the headless host, the same script for the installed program and the
# build tree's: their files must be equal byte for byte.
cat >"$work/run.script" <<'EOF'
shot title.pbm
shot title.png
type 1
type 3<Enter>3<Enter>6<Enter>
type <Space>
steps 40
shot engine.png
picture engine-view.png
screen engine.txt
EOF
mkdir "$work/installed" "$work/built"
(cd "$work/installed" && "${clean[@]}" fourstroke --headless ../run.script) ||
  fail "the installed fourstroke --headless failed"
(cd "$work/built" && "$root/build-release/fourstroke" --headless ../run.script) ||
  fail "build-release/fourstroke --headless failed"
for file in title.pbm title.png engine.png engine-view.png engine.txt; do
  cmp -s "$work/installed/$file" "$work/built/$file" ||
    fail "the installed program's $file differs from the build tree's"
done
grep -q 'IGN:' "$work/installed/engine.txt" || fail "the headless run did not reach the engine"
echo "fourstroke --headless: the same shots, picture and screen as build-release/fourstroke"

page="$("${clean[@]}" MANWIDTH=80 man -P cat fourstroke 2>"$work/man.err")" ||
  { cat "$work/man.err" >&2; fail "man fourstroke failed"; }
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man fourstroke warned"; }
grep -q 'fourstroke - animation of a four-stroke engine' <<<"$page" ||
  fail "man fourstroke shows no NAME line"
grep -q "fourstroke $version" <<<"$page" || fail "man fourstroke does not name $version"
echo "man fourstroke: $(wc -l <<<"$page") lines"

entry=/usr/share/applications/fourstroke.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate $entry failed"
icon="$(sed -n 's/^Icon=//p' "$entry")"
[ -f "/usr/share/icons/hicolor/512x512/apps/$icon.png" ] || fail "no icon for Icon=$icon"
echo "desktop-file-validate $entry: passed"

echo "== removing the package"
$sudo dpkg -r fourstroke >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg -r fourstroke failed"; }
while read -r file; do
  [ ! -e "$file" ] || fail "dpkg -r left $file"
done <"$work/files"
$sudo dpkg -P fourstroke >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg -P fourstroke failed"; }
installed=false
snapshot >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/left"; then
  cat "$work/left" >&2
  fail "removing the package did not leave the machine as it was (the lines above)"
fi
echo "dpkg -r, dpkg -P: nothing left behind"

echo "== the site in Chromium"
mkdir "$work/zip"
(cd "$work/zip" && unzip -q "$root/dist/$site.zip")
[ -d "$work/zip/$site" ] || fail "the zip does not hold the folder $site/"
# The workspace's npm packages (playwright-core) came with the site's build (scripts/web.sh).
FOURSTROKE_RELEASE_SITE="$work/zip/$site" FOURSTROKE_RELEASE_HTML="$root/dist/fourstroke-$version.html" \
  FOURSTROKE_TITLE_SHOT="$work/installed/title.pbm" FOURSTROKE_VERSION="$version" \
  FOURSTROKE_WEB_OUT="$root/build-release/web-check" node tests/web/run.mjs tests/web/release_check.mjs
echo "The release checks passed."
