#!/usr/bin/env python3
"""Serves the built site (build-web/site) on the loopback interface only.

    web/serve.py DIR [PORT]

Every answer says no-cache (a reload asks the server, which answers 304 when nothing
changed; the service worker keeps the offline copy), and .wasm, .webmanifest and .data get
their own types.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
        ".data": "application/octet-stream",
        ".js": "text/javascript",
        ".json": "application/json",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):  # one short line per request
        sys.stderr.write("serve: %s\n" % (fmt % args))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: serve.py DIR [PORT]")
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8080
    handler = functools.partial(Handler, directory=sys.argv[1])
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        sys.exit("serve: cannot listen on 127.0.0.1:%d (%s); try --port" % (port, e.strerror))
    print("serving %s at http://127.0.0.1:%d/  (Ctrl-C stops)" % (sys.argv[1], port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
