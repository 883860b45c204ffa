# shellcheck shell=bash
# Sourced by the browser build's scripts: the environment Debian's emscripten needs here,
# then a check that emcc compiles and node runs what it made. Returns non-zero (with one
# line on stderr) when the toolchain does not work.
#  - NODE_PATH: emscripten's JS tools load Debian's node modules (acorn, ...) from there.
#  - NODE_OPTIONS=--no-experimental-fetch: with node's fetch the generated JS tries to fetch
#    its .wasm as a URL under node (and autoconf's "can run C programs" checks fail).
# The ports (-sUSE_ZLIB, -sUSE_SDL, ...) do not work with the frozen cache: link the
# libraries of scripts/web-deps by their full paths.

case ":${NODE_PATH:-}:" in
  *:/usr/share/nodejs:*) ;;
  *) export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" ;;
esac
case " ${NODE_OPTIONS:-} " in
  *" --no-experimental-fetch "*) ;;
  *) export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}" ;;
esac

web_env_check() {
  local dir rc=0
  if ! command -v emcc >/dev/null 2>&1; then
    echo "web-env: emcc not found (scripts/setup web installs emscripten)" >&2
    return 1
  fi
  dir="$(mktemp -d)"
  printf 'int main(void) { return 42; }\n' >"$dir/t.c"
  if ! emcc -O0 "$dir/t.c" -o "$dir/t.js" >"$dir/log" 2>&1; then
    echo "web-env: emcc cannot compile a test program: $(grep -m1 -i error "$dir/log" || tail -1 "$dir/log")" >&2
    rc=1
  else
    node "$dir/t.js" >"$dir/log" 2>&1 || rc=$?
    if [[ $rc -eq 42 ]]; then
      rc=0
    else
      echo "web-env: node cannot run emcc's output (exit $rc): $(grep -m1 -iE 'error|cannot' "$dir/log" || tail -1 "$dir/log")" >&2
      rc=1
    fi
  fi
  rm -rf "$dir"
  return "$rc"
}

if [[ -z "${SALON_WEB_ENV_CHECKED:-}" ]]; then
  web_env_check && export SALON_WEB_ENV_CHECKED=1
fi
