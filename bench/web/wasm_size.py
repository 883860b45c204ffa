#!/usr/bin/env python3
"""What each library costs in the page's program (salon.wasm).

    python3 bench/web/wasm_size.py [--tree build-web/game] [--top N]

Links the program once more exactly as its build does, with function names kept
(--profiling-funcs, which changes no code), into build-web/wasm-size/, reads the code section
and the names from the wasm itself, and gives each function to the library whose symbol
table defines it (emnm on the static libraries and objects of the link); functions found in
none (the C and C++ runtimes, inlined statics) are listed as "runtime and other". Prints the
code bytes by library, the data section, and the program's size raw and gzip-compressed (as a
static host sends it). Needs the program built (scripts/web --build-only) and emscripten in
the environment (scripts/web-env.sh).
"""
import argparse
import collections
import gzip
import os
import shlex
import shutil
import subprocess
import sys


def leb(buf, i):
    out = shift = 0
    while True:
        b = buf[i]
        i += 1
        out |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            return out, i


def sections(buf):
    if buf[:4] != b"\0asm":
        sys.exit("wasm_size: not a wasm file")
    i = 8
    while i < len(buf):
        sid = buf[i]
        size, j = leb(buf, i + 1)
        yield sid, buf[j:j + size]
        i = j + size


def read_wasm(path):
    """(imports of functions, [code body sizes], {function index: name}, data bytes)."""
    buf = open(path, "rb").read()
    imported, bodies, names, data = 0, [], {}, 0
    for sid, body in sections(buf):
        if sid == 2:  # imports: count the functions, they come first in the index space
            n, i = leb(body, 0)
            for _ in range(n):
                for _ in range(2):
                    length, i = leb(body, i)
                    i += length
                kind = body[i]
                i += 1
                if kind == 0:
                    _, i = leb(body, i)
                    imported += 1
                elif kind == 1:
                    i += 1
                    flags, i = leb(body, i)
                    _, i = leb(body, i)
                    if flags & 1:
                        _, i = leb(body, i)
                elif kind == 2:
                    flags, i = leb(body, i)
                    _, i = leb(body, i)
                    if flags & 1:
                        _, i = leb(body, i)
                elif kind == 3:
                    i += 2
                else:
                    sys.exit("wasm_size: unknown import kind %d" % kind)
        elif sid == 10:
            n, i = leb(body, 0)
            for _ in range(n):
                size, j = leb(body, i)
                bodies.append(size + (j - i))
                i = j + size
        elif sid == 11:
            data = len(body)
        elif sid == 0:
            length, i = leb(body, 0)
            if body[i:i + length] != b"name":
                continue
            i += length
            while i < len(body):
                sub = body[i]
                size, j = leb(body, i + 1)
                if sub == 1:
                    n, k = leb(body, j)
                    for _ in range(n):
                        index, k = leb(body, k)
                        length, k = leb(body, k)
                        names[index] = body[k:k + length].decode("utf-8", "replace")
                        k += length
                i = j + size
    return imported, bodies, names, data


def defined_symbols(path):
    """Demangled names of the functions an archive or object defines."""
    nm = subprocess.run(["emnm", "--defined-only", path], capture_output=True, text=True)
    syms = [f[2] for f in (l.split() for l in nm.stdout.splitlines()) if len(f) == 3 and f[1] in "TtWw"]
    if not syms:
        return set()
    out = subprocess.run(["llvm-cxxfilt"], input="\n".join(syms), capture_output=True, text=True).stdout
    return set(out.splitlines())


LABELS = {"libharfbuzz": "HarfBuzz", "libfreetype": "FreeType", "libtiff": "libtiff", "libpng16": "libpng",
          "libz": "zlib", "libfribidi": "FriBidi", "libengine": "engine", "libengine_gles2": "engine (GLES2)",
          "libengine_web": "engine (web)", "libgame": "game", "libplayer_script": "player scripts"}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(os.path.join(here, "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tree", default=os.path.join(root, "build-web", "game"))
    ap.add_argument("--top", type=int, default=0, help="also list the N largest functions")
    opt = ap.parse_args()
    opt.tree = os.path.abspath(opt.tree)  # the link runs in the program's own folder
    web = os.path.join(opt.tree, "apps", "web")
    link_txt = os.path.join(web, "CMakeFiles", "salon_web.dir", "link.txt")
    if not os.path.exists(link_txt):
        sys.exit("wasm_size: no %s (build the site first: scripts/web --build-only)" % link_txt)
    if not shutil.which("emnm") or not shutil.which("llvm-cxxfilt"):
        sys.exit("wasm_size: emnm and llvm-cxxfilt are needed (source scripts/web-env.sh)")
    out = os.path.join(os.path.dirname(opt.tree), "wasm-size")
    os.makedirs(out, exist_ok=True)
    cmd = shlex.split(open(link_txt).read().strip())
    at = cmd.index("-o")
    cmd[at + 1] = os.path.join(out, "salon.js")
    cmd.append("--profiling-funcs")
    r = subprocess.run(cmd, cwd=web, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("wasm_size: the link failed:\n" + r.stderr[-2000:])
    wasm = os.path.join(out, "salon.wasm")

    # Who defines what: the archives and objects of the link.
    inputs = []
    for a in cmd:
        if a.startswith("@"):
            inputs += shlex.split(open(os.path.join(web, a[1:])).read())
        elif a.endswith((".a", ".o")):
            inputs.append(a)
    owner = {}
    for path in inputs:
        path = path if os.path.isabs(path) else os.path.normpath(os.path.join(web, path))
        name = os.path.splitext(os.path.basename(path))[0]
        label = LABELS.get(name, "page program" if path.endswith(".o") else name)
        for s in defined_symbols(path):
            owner.setdefault(s, label)

    imported, bodies, names, data = read_wasm(wasm)
    by = collections.defaultdict(lambda: [0, 0])
    rows = []
    for k, size in enumerate(bodies):
        name = names.get(imported + k, "")
        lib = owner.get(name, "runtime and other")
        by[lib][0] += size
        by[lib][1] += 1
        rows.append((size, lib, name))
    code = sum(bodies)
    print("code section %d bytes, %d functions; data section %d bytes" % (code, len(bodies), data))
    for lib, (size, n) in sorted(by.items(), key=lambda x: -x[1][0]):
        print("  %-20s %9d bytes %5.1f%% %6d functions" % (lib, size, 100.0 * size / code, n))
    # The program as shipped: without the names section.
    shipped = os.path.join(web, "salon.wasm")
    body = open(shipped, "rb").read()
    print("salon.wasm as built: %d bytes, gzip (level 6) %d bytes" % (len(body), len(gzip.compress(body, 6))))
    for size, lib, name in sorted(rows, reverse=True)[:opt.top]:
        print("  %8d  %-18s %s" % (size, lib, name[:110]))


if __name__ == "__main__":
    main()
