#!/usr/bin/env bash
# The installed game: `cmake --install` into a staging root made read-only, the installed
# player run headless from another folder with a fresh HOME through the whole visit (and a
# share from the makeup toolbar), writing its settings, its capture and its picture cache
# into that HOME's XDG folders and nothing into the installed tree; the software-centre
# metadata valid, its screenshots made by the headless player; the manual naming the
# prefix installed to; then the .deb: its contents are what the install rules put down,
# and lintian finds no error. A missing tool (scripts/deps/package.txt) is a failure.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
work="$(mktemp -d /tmp/salon-install-test-XXXXXX)"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
# What the tools make in the temporary folder (lintian's storage) goes with the test.
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
snapshot() { (cd "$1" && find . -printf '%p %s %T@ %m\n' | sort); }
# The tools the checks need; each one missing is a failure, and its checks are not run.
declare -A have
for tool in desktop-file-validate man appstreamcli dpkg-deb lintian; do
  if command -v "$tool" >/dev/null; then
    have[$tool]=1
  else
    echo "FAIL $tool is not installed (scripts/setup package installs it)"
    failures=$((failures + 1))
  fi
done
# png_size FILE: "WIDTH HEIGHT" from a PNG's header.
png_size() {
  local b
  read -r -a b < <(od -An -tu1 -j16 -N8 "$1" 2>/dev/null)
  [[ ${#b[@]} -eq 8 ]] || return 1
  echo "$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] )) $(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))"
}

# --- cmake --install into a staging root ----------------------------------------------------
root="$work/root"
if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL cmake --install"
  exit 1
fi
player="$root/usr/bin/salon"
pack="$root/usr/share/salon"
check "the player is in bin/" test -x "$player"
check "the pack is in share/salon/" test -f "$pack/MultiLanguage.plist" -a -f "$pack/Play.png"
check "a launcher entry" test -f "$root/usr/share/applications/salon.desktop"
check "icons from 16 to 256 px" test -f "$root/usr/share/icons/hicolor/16x16/apps/salon.png" \
  -a -f "$root/usr/share/icons/hicolor/256x256/apps/salon.png"
check "a manual page in section 6" test -f "$root/usr/share/man/man6/salon.6.gz"
check "no decoded-picture cache, stamp or temporary in the pack" \
  test -z "$(find "$pack" -name '.*' -o -name '*.lz4' -o -name '*.rgba')"
if [[ -n "${have[desktop-file-validate]:-}" ]]; then
  check "the launcher entry is valid" desktop-file-validate "$root/usr/share/applications/salon.desktop"
fi
if [[ -n "${have[man]:-}" ]]; then
  MANWIDTH=200 man -l "$root/usr/share/man/man6/salon.6.gz" >"$work/man.txt" 2>&1
  check "the manual page reads" grep -q 'SALON_ASSET_PACK' "$work/man.txt"
  check "the manual names the pack under the prefix installed to (/usr)" grep -q '^ *\/usr/share/salon *$' "$work/man.txt"
fi

# --- the software-centre metadata -----------------------------------------------------------
mapfile -t metainfo < <(find "$root/usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
check "one AppStream file in share/metainfo/ (${#metainfo[@]})" test "${#metainfo[@]}" -eq 1
meta="${metainfo[0]:-$root/none}"
id="$(sed -nE 's|^ *<id>([^<]+)</id> *$|\1|p' "$meta" 2>/dev/null)"
check "its file is named after its reverse-DNS id ($id)" \
  bash -c "[[ '$id' =~ ^[a-z0-9-]+(\.[a-z0-9_-]+){2,}\$ && '$(basename "$meta")' == '$id.metainfo.xml' ]]"
check "it launches the installed launcher entry" grep -q '<launchable type="desktop-id">salon.desktop</launchable>' "$meta"
check "it rates the content for children (OARS)" grep -q '<content_rating type="oars-1' "$meta"
version="$("$player" --version 2>/dev/null | sed -nE 's/^salon ([0-9][^ ]*)$/\1/p')"
check "it states the player's release ($version)" grep -q "<release version=\"${version:-none}\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$meta"
if [[ -n "${have[appstreamcli]:-}" ]]; then
  check "appstreamcli finds it valid" appstreamcli validate --no-net "$meta"
  check "appstreamcli finds the installed tree valid (the launcher entry found)" appstreamcli validate-tree --no-net "$root"
fi
# Its screenshots: the headless player's, each at the size the file states.
shots="$build/packaging/screenshots"
if cmake --build "$build" --target salon_screenshots >"$work/shots.log" 2>&1; then
  mapfile -t images < <(grep -oE '<image type="source" width="[0-9]+" height="[0-9]+">[^<]+' "$meta")
  check "screenshots are listed (${#images[@]})" test "${#images[@]}" -ge 3
  for image in "${images[@]}"; do
    w="$(sed -E 's/.*width="([0-9]+)".*/\1/' <<<"$image")"
    h="$(sed -E 's/.*height="([0-9]+)".*/\1/' <<<"$image")"
    url="${image##*>}"
    file="$shots/${url##*/}"
    check "screenshot ${url##*/}: an https address, made by the player at ${w}x$h" \
      bash -c "[[ '$url' == https://* && '$(png_size "$file")' == '$w $h' ]]"
  done
else
  tail -20 "$work/shots.log"
  check "the headless player makes the screenshots" false
fi
chmod -R a-w "$root"
before="$(snapshot "$root")"

# --- the installed player, headless, from elsewhere, with a fresh HOME ----------------------
# (at a quarter of the pixels: the script is in design units, and software drawing is what
# the run's time goes on)
home="$work/home"
elsewhere="$work/elsewhere"
mkdir -p "$home" "$elsewhere"
script="$work/visit-and-share.txt"
{
  cat "$src/assets/scripts/visit.txt"
  # From the title (its touch comes on 3.5 s after it is entered): Play, the makeup tile,
  # the toolbar's settings button, then its share.
  printf '%s\n' "wait 2" "tap 570 154" "wait 4" "tap 251 230" "wait 4.5" "tap 60 976" "wait 1.5" "tap 397 976" "wait 2"
} >"$script"
start=$(date +%s)
(cd "$elsewhere" && env -u SALON_ASSET_PACK -u SALON_ASSET_SRC -u XDG_DATA_HOME -u XDG_CACHE_HOME \
  -u XDG_CONFIG_HOME HOME="$home" XDG_DATA_DIRS=/nonexistent "$player" --headless --frame 384x512 --script "$script" \
  >"$work/player.log" 2>&1)
rc=$?
echo "the visit took $(( $(date +%s) - start )) s"
check "the installed player plays the visit (exit $rc)" test "$rc" -eq 0
[[ $rc -eq 0 ]] || tail -20 "$work/player.log"
data="$home/.local/share/salon"
cache="$home/.cache/salon/decoded"
check "settings in the XDG data folder" test -s "$data/settings.txt"
check "the share capture in the XDG data folder" \
  bash -c "head -c 8 '$data/Image_Save.png' 2>/dev/null | od -An -c | grep -q 'P   N   G'"
entries=$(find "$cache" -name '*.lz4' 2>/dev/null | wc -l)
check "decoded pictures in the XDG cache folder ($entries entries)" test "$entries" -gt 100
check "the cache's recency written at exit" test -s "$cache/recent"
cache_bytes=$(find "$cache" -type f -printf '%s\n' 2>/dev/null | awk '{s += $1} END {print s + 0}')
png_bytes=$(find "$pack" -name '*.png' -printf '%s\n' | awk '{s += $1} END {print s + 0}')
echo "cache $cache_bytes bytes after the visit, the pack's PNGs $png_bytes bytes"
check "the cache takes at most 3x the pack's PNG bytes" test "$cache_bytes" -le $((3 * png_bytes))
check "nothing written into the working folder" test -z "$(ls -A "$elsewhere")"
check "nothing written into the installed tree" test "$before" = "$(snapshot "$root")"

# --- the manual under another prefix -------------------------------------------------------
other="$work/other"
if DESTDIR="$other" cmake --install "$build" --prefix /opt/salon >"$work/install-other.log" 2>&1; then
  check "installed under /opt/salon, the manual names /opt/salon/share/salon" \
    bash -c "zcat '$other/opt/salon/share/man/man6/salon.6.gz' | grep -qx '.I /opt/salon/share/salon'"
else
  cat "$work/install-other.log"
  check "cmake --install --prefix /opt/salon" false
fi
rm -rf "$other"

# --- the Debian package ---------------------------------------------------------------------
if [[ -n "${have[dpkg-deb]:-}" ]]; then
  if ! (cd "$build" && cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log"
    echo "FAIL cpack"
    failures=$((failures + 1))
  else
    deb="$(ls "$work"/pkg/*.deb)"
    # dpkg-deb --contents: permissions, owner, size, date, time, then the path.
    listed="$(dpkg-deb --contents "$deb" | sed -E 's/^([^ ]+ +){5}//; s|/$||' | grep -v '^\.$' | sort)"
    # What the install rules put down; Debian keeps the program in /usr/games.
    installed="$(cd "$root" && find . -mindepth 1 | sed 's|^\./usr/bin|./usr/games|' | sort)"
    check "dpkg-deb --contents lists what the install rules say" test "$listed" = "$installed"
    [[ "$listed" == "$installed" ]] || diff <(echo "$listed") <(echo "$installed") | head -20
    check "the package depends on the libraries' packages" \
      bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libsdl2-2.0-0' && dpkg-deb -f '$deb' Depends | grep -q liblz4"
    check "the package ships the AppStream file" grep -qx "./usr/share/metainfo/$id.metainfo.xml" <<<"$listed"
    check "the package's manual names /usr/share/salon" \
      bash -c "dpkg-deb --fsys-tarfile '$deb' | tar -xOf - ./usr/share/man/man6/salon.6.gz | zcat | grep -qx '.I /usr/share/salon'"
    if [[ -n "${have[lintian]:-}" ]]; then
      lintian "$deb" >"$work/lintian.log" 2>&1
      grep -v 'running with root privileges' "$work/lintian.log"
      check "lintian finds no error" bash -c "! grep -q '^E:' '$work/lintian.log'"
    fi
  fi
fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
