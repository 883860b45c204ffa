// The offline copy: every file of one build in a cache named after the build, so a reload
// without a network plays, and a new build (a new sw.js: scripts/web writes its version and
// file list) replaces the old cache once it has all of its own files.
//
// The pack's groups (pack/NAME?v=HASH) are not part of a build's cache: the page puts each
// file it fetched into GROUPS, keyed by its URL and so by its content, and this worker
// answers them from there. A new build's files of the same content are the same URLs, so it
// fetches only what changed; its activation drops the files its groups.json no longer names.
//
// A new build is also fetched by this worker itself when the page asks (at its start, and
// when it is shown again): the browser's own update of the worker can wait a minute or
// more behind a page that draws every frame, so this worker fills the new build's cache
// and serves it from the next page load on; the new worker, once the browser installs it,
// finds its files there.
'use strict';
var VERSION = '@VERSION@';
var FILES = @FILES@;
var CACHE = 'salon-' + VERSION;
// Put last into a newer build's cache that this worker filled: all of its files are there
// (its text: when, so the latest of two wins).
var COMPLETE = 'salon-complete';
var GROUPS = 'salon.groups';

// Put first into a build's cache by the worker that fills it (its text: when), so that a
// worker tells a newer build's cache being filled from an older build's.
var CREATED = 'salon-created';

// Stamps `cache` as made now, unless it is stamped already.
function stamp(cache) {
  return cache.match(CREATED).then(function (hit) {
    return hit || cache.put(CREATED, new Response(String(Date.now())));
  }).then(function () {
    return cache;
  });
}

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(stamp).then(function (cache) {
    // The page puts the files it already downloaded in first; the rest come from the
    // network, checked against the server (the HTTP cache may hold an older build's).
    return Promise.all(FILES.map(function (f) {
      return cache.match(f).then(function (hit) {
        return hit || cache.add(new Request(f, { cache: 'no-cache' }));
      });
    }));
  }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(removeOthers(false).then(pruneGroups).then(function () {
    return self.clients.claim();
  }));
});

// The URL the page fetches a group's file by (web_pre.js).
function groupUrl(file) {
  return new URL('pack/' + file.name.split('/').map(encodeURIComponent).join('/') + '?v=' + file.sha256.slice(0, 16),
                 self.registration.scope).href;
}

// Drops the group files this build's groups.json does not name.
function pruneGroups() {
  return caches.open(CACHE).then(function (cache) {
    return cache.match('groups.json');
  }).then(function (hit) {
    if (!hit) return;
    return hit.json().then(function (manifest) {
      var keep = {};
      manifest.groups.forEach(function (g) { g.files.forEach(function (f) { keep[groupUrl(f)] = true; }); });
      return caches.open(GROUPS).then(function (cache) {
        return cache.keys().then(function (requests) {
          return Promise.all(requests.filter(function (r) { return !keep[r.url]; }).map(function (r) {
            return cache.delete(r);
          }));
        });
      });
    });
  }).catch(function () {});
}

// The time in the entry `key` of the cache `name` (a number), or 0. caches.has first, so
// that asking does not make the cache.
function entryTime(name, key) {
  return caches.has(name).then(function (has) {
    return has ? caches.open(name).then(function (c) { return c.match(key); }) : null;
  }).then(function (hit) {
    return hit ? hit.text().then(function (t) { return +t || 1; }) : 0;
  });
}

// When the cache `name` was completed, or 0.
function completed(name) { return entryTime(name, COMPLETE); }

// The other builds' caches; with keepNewer, not a newer build's: one complete, or one made
// after this build's (being filled, by this worker or by the newer worker's install). What
// goes is an older build's cache, or one a page of the previous build still running after
// this worker took over put its files back into (unstamped).
function removeOthers(keepNewer) {
  return Promise.all([caches.keys(), entryTime(CACHE, CREATED)]).then(function (got) {
    var keys = got[0], mine = got[1];
    return Promise.all(keys.filter(function (k) {
      return k.indexOf('salon-') === 0 && k !== CACHE;
    }).map(function (k) {
      var keep = keepNewer ? Promise.all([completed(k), entryTime(k, CREATED)]).then(function (t) {
        return t[0] > 0 || (mine > 0 && t[1] > mine);
      }) : Promise.resolve(false);
      return keep.then(function (kept) {
        return kept ? null : caches.delete(k);
      });
    }));
  });
}

// The cache this page load is served from: the newest build's that is complete, else ours.
function serving() {
  return caches.keys().then(function (keys) {
    var others = keys.filter(function (k) { return k.indexOf('salon-') === 0 && k !== CACHE; });
    return Promise.all(others.map(completed)).then(function (when) {
      var best = CACHE, latest = 0;
      for (var i = 0; i < others.length; i++) if (when[i] > latest) { best = others[i]; latest = when[i]; }
      return best;
    });
  });
}

// The server's sw.js names the newest build; a newer one than ours is fetched into its
// own cache (what it has already is kept), checked, and marked complete.
function fetchNewer() {
  return fetch(new Request('sw.js', { cache: 'no-cache' })).then(function (r) {
    if (!r.ok) throw new Error('sw.js: HTTP ' + r.status);
    return r.text();
  }).then(function (text) {
    var v = /var VERSION = '([^']+)'/.exec(text);
    var f = /var FILES = (\[[^\n]*\]);/.exec(text);
    if (!v || !f || v[1] === VERSION) return;
    var files = JSON.parse(f[1]);
    var name = 'salon-' + v[1];
    return caches.open(name).then(stamp).then(function (cache) {
      return Promise.all(files.map(function (file) {
        return cache.match(file).then(function (hit) {
          return hit || cache.add(new Request(file, { cache: 'no-cache' }));
        });
      })).then(function () {
        return Promise.all(files.map(function (file) { return cache.match(file); }));
      }).then(function (hits) {
        if (hits.some(function (h) { return !h; })) throw new Error('the new build is incomplete');
        return cache.put(COMPLETE, new Response(String(Date.now())));
      });
    });
  }).catch(function () {});  // offline, or a build half-uploaded: the next check tries again
}

self.addEventListener('message', function (event) {
  if (event.data !== 'salon-update-check') return;
  event.waitUntil(Promise.all([fetchNewer(), self.registration.update().catch(function () {})]));
});

// This build's files (or a newer complete one's) from the cache, the page whatever its
// query; anything else from the network.
self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  var url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (url.pathname.slice(-'/build.json'.length) === '/build.json') event.waitUntil(removeOthers(true));
  if (url.pathname.indexOf('/pack/') >= 0) {
    event.respondWith(caches.open(GROUPS).then(function (cache) {
      return cache.match(request);
    }).then(function (hit) {
      return hit || fetch(request);
    }, function () {
      return fetch(request);
    }));
    return;
  }
  event.respondWith(serving().then(function (name) {
    return caches.open(name);
  }).then(function (cache) {
    return cache.match(request, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(request);
    });
  }));
});
