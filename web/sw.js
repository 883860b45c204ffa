// The offline copy: every file of one build in a cache named after the build, so a reload
// without a network plays, and a new build (a new sw.js: scripts/web writes its version and
// file list) replaces the old cache once it has all of its own files.
'use strict';
var VERSION = '@VERSION@';
var FILES = @FILES@;
var CACHE = 'salon-' + VERSION;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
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
  event.waitUntil(removeOthers().then(function () {
    return self.clients.claim();
  }));
});

// Caches of other builds; a page of the previous build still running while this worker
// took over may have put its files back into its own.
function removeOthers() {
  return caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) {
      return k.indexOf('salon-') === 0 && k !== CACHE;
    }).map(function (k) {
      return caches.delete(k);
    }));
  });
}

// This build's files from the cache (the page whatever its query), anything else from the
// network.
self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  var url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (url.pathname.slice(-'/build.json'.length) === '/build.json') event.waitUntil(removeOthers());
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(request);
    });
  }));
});
