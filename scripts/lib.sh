# Shared by scripts/run and scripts/test: configure, build and make the asset pack.
# shellcheck shell=bash
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

# configure_tree DIR [cmake options...]: configure when the tree is new or its options
# changed (CONFIGURE names another configure command, e.g. "emcmake cmake").
configure_tree() {
  local dir="$1"; shift
  local opts=("$@")
  [[ "${CI:-}" == "true" ]] && opts+=(-DWERROR=ON)
  local stamp="$dir/.configure-options" wanted
  wanted="$(printf '%s\n' "$root" "${opts[@]}")"
  if [[ ! -f "$dir/CMakeCache.txt" || ! -f "$stamp" || "$(cat "$stamp")" != "$wanted" ]]; then
    echo "== configure $dir"
    mkdir -p "$dir"
    rm -f "$stamp"
    # --fresh: an option dropped from the list must not live on in the old cache.
    local fresh=()
    [[ -f "$dir/CMakeCache.txt" ]] && fresh=(--fresh)
    local configure=(cmake)
    [[ -n "${CONFIGURE:-}" ]] && read -r -a configure <<<"$CONFIGURE"
    "${configure[@]}" "${fresh[@]}" -S "$root" -B "$dir" "${opts[@]}" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    printf '%s' "$wanted" >"$stamp"
  fi
}

# build_tree DIR [cmake options...]: configure_tree, then build with every core. Returns
# the build's own status.
build_tree() {
  local dir="$1"
  configure_tree "$@" || return 1
  echo "== build $dir ($jobs jobs)"
  # The progress lines are dropped; grep finding nothing is not a failure.
  cmake --build "$dir" -j "$jobs" -- --no-print-directory 2>&1 | { grep -vE '^\[ *[0-9]+%\]' || true; }
  return "${PIPESTATUS[0]}"
}

# make_assets DIR: the generated asset pack in DIR/assets (does nothing when up to date).
make_assets() {
  local dir="$1"
  local gen="$dir/tools/assetgen/assetgen"
  if [[ -x "$gen" ]]; then
    "$gen" --manifest "$root/assets/manifest.json" --assets "$root/assets" --out "$dir/assets"
  else
    echo "== asset generator not built; the pack is not made"
  fi
}
