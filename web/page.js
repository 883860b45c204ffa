// The page: checks what the game needs, downloads the code, the data package and the
// groups' manifest (with progress, checked against the build's sizes, and the title's
// words in the progress too), registers the offline service worker,
// starts the program and shows what goes wrong instead of a blank page.
//
// Query parameters:
//   test=1       test mode: frames advance only through window.salonTest (apps/web/test_mode.h)
//   seed=N       random seed (default 1)
//   lang=CODE    the device language the game sees (default: the browser's)
//   frame=WxH    the frame the engine sees (default 768x1024); the canvas keeps its aspect
//   log=LEVEL    debug, info, warning (default) or error
//   fit=1        in test mode too, the canvas's pixels follow the window (else the frame's)
//   sw=0         no service worker
//   stream=1     in test mode too, the groups of the pack stream in while the game runs
//                (else every group is fetched before it starts)
(function () {
  'use strict';

  var params = new URLSearchParams(location.search);
  var test = params.get('test') === '1';
  var statusBox = document.getElementById('status');
  var statusText = document.getElementById('status-text');
  var statusBar = document.getElementById('status-bar');
  var statusNote = document.getElementById('status-note');
  var failed = false;
  var ready = false;

  function show(text, fraction) {
    if (failed) return;
    statusText.textContent = text;
    if (fraction !== undefined) statusBar.style.width = Math.round(Math.max(0, Math.min(1, fraction)) * 100) + '%';
    statusBox.hidden = false;
  }

  // Something that stops the game: said on the page, and once in the console.
  function fail(text) {
    if (failed) return;
    failed = true;
    statusBox.className = 'overlay error';
    statusText.textContent = text;
    statusBox.hidden = false;
    window.salonFailed = text;
    console.error('page: ' + text);
  }

  window.addEventListener('error', function (e) {
    if (!ready) fail('The game could not start (' + (e.message || 'a script error') + '). Reloading the page may help.');
  });
  window.addEventListener('unhandledrejection', function (e) {
    if (!ready) fail('The game could not start (' + String(e.reason && e.reason.message || e.reason) + '). Reloading the page may help.');
  });

  function hasWebGL() {
    try {
      var c = document.createElement('canvas');
      var gl = c.getContext('webgl') || c.getContext('experimental-webgl');
      if (!gl) return false;
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return true;
    } catch (e) {
      return false;
    }
  }

  // Decimal megabytes, as a family reads "MB".
  function megabytes(n) {
    return (n / 1e6).toFixed(1);
  }

  // The whole body of `url` as an ArrayBuffer of exactly `expected` bytes; fails on the page
  // (and rejects) for a missing, short or long answer.
  function download(url, expected, what, progress) {
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error(what + ' could not be loaded (HTTP ' + response.status + ')');
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (b) { return check(new Uint8Array(b), b.byteLength); });
      }
      var bytes = new Uint8Array(expected);
      var received = 0;
      var reader = response.body.getReader();
      function pump() {
        return reader.read().then(function (step) {
          if (step.done) return check(bytes, received);
          var chunk = step.value;
          if (received + chunk.length > expected) {
            reader.cancel();
            throw new Error(what + ' is larger than this build\'s (' + megabytes(expected) + ' MB)');
          }
          bytes.set(chunk, received);
          received += chunk.length;
          if (progress) progress(received, expected);
          return pump();
        }, function (err) {
          throw new Error(what + ' stopped arriving (' + (err && err.message || 'the connection was lost') + ')');
        });
      }
      return pump();
    }, function (err) {
      throw new Error(what + ' could not be loaded (' + (err && err.message || 'no connection') + ')');
    });

    function check(bytes, received) {
      if (received !== expected)
        throw new Error(what + ' arrived incomplete (' + megabytes(received) + ' of ' + megabytes(expected) + ' MB)');
      return bytes.buffer;
    }
  }

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      var s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = function () { reject(new Error('the game\'s program (' + src + ') could not be loaded')); };
      document.body.appendChild(s);
    });
  }

  function frameOption() {
    var m = /^(\d{2,4})x(\d{2,4})$/.exec(params.get('frame') || '');
    if (!m) return [768, 1024];
    var w = +m[1], h = +m[2];
    return w >= 64 && h >= 64 && w <= 4096 && h <= 4096 ? [w, h] : [768, 1024];
  }

  function browserLanguage() {
    var l = params.get('lang') || (navigator.languages && navigator.languages[0]) || navigator.language || '';
    return String(l).replace(/-/g, '_');  // "fr-FR" reads as the locale name "fr_FR"
  }

  // ---------------------------------------------------------------- the share sheet
  var share = {
    box: document.getElementById('share'),
    img: document.getElementById('share-picture'),
    save: document.getElementById('share-save'),
    send: document.getElementById('share-send'),
    close: document.getElementById('share-close'),
    url: null,
    file: null,
  };
  share.close.addEventListener('click', function () {
    share.box.hidden = true;
    if (share.url) URL.revokeObjectURL(share.url);
    share.url = null;
    share.file = null;
  });
  share.send.addEventListener('click', function () {
    if (!share.file) return;
    navigator.share({ files: [share.file], title: document.title }).catch(function (e) {
      if (e && e.name !== 'AbortError') console.warn('page: the picture could not be shared (' + e.message + ')');
    });
  });
  function offerPicture(name, bytes) {
    var blob = new Blob([bytes], { type: 'image/png' });
    if (share.url) URL.revokeObjectURL(share.url);
    share.url = URL.createObjectURL(blob);
    share.img.src = share.url;
    share.save.href = share.url;
    share.file = null;
    try {
      var file = new File([blob], 'salon-picture.png', { type: 'image/png' });
      if (navigator.canShare && navigator.share && navigator.canShare({ files: [file] })) share.file = file;
    } catch (e) {}
    share.send.hidden = !share.file;
    share.box.hidden = false;
    window.dispatchEvent(new CustomEvent('salon-share', { detail: { name: name, bytes: bytes.length } }));
  }

  // ---------------------------------------------------------------- the test API
  function testApi(M) {
    function withString(text, fn) {
      var n = M.lengthBytesUTF8(text) + 1;
      var p = M._malloc(n);
      M.stringToUTF8(text, p, n);
      try { return fn(p); } finally { M._free(p); }
    }
    function takeString(p) {
      var s = M.UTF8ToString(p);
      M._free(p);
      return s;
    }
    var api = M.salonTest;
    api.loadScript = function (text) { return withString(text, function (p) { return takeString(M._salon_test_load_script(p)); }); };
    api.step = function (n) { return M._salon_test_step(n | 0); };
    api.finished = function () { return !!M._salon_test_script_finished(); };
    api.done = function () { return !!M._salon_test_script_done(); };
    api.capture = function (name) { withString(name, function (p) { M._salon_test_capture(p); }); };
    api.frames = function () { return M._salon_test_frames(); };
    api.time = function () { return M._salon_test_time(); };
    api.settingInt = function (key, fallback) { return withString(key, function (p) { return M._salon_test_setting_int(p, fallback | 0); }); };
    api.settingBool = function (key, fallback) { return !!withString(key, function (p) { return M._salon_test_setting_bool(p, fallback ? 1 : 0); }); };
    api.missingAssets = function () { return takeString(M._salon_test_missing_assets()).split('\n').filter(Boolean); };
    api.shares = function () { return M._salon_test_shares(); };
    api.contextLost = function () { return !!M._salon_test_context_lost(); };
    api.timing = function (on) { api.frameMs = []; api.frameLoads = []; M._salon_test_timing(on ? 1 : 0); };
    api.memoryBytes = function () { return M.HEAPU8.length; };
    api.audio = function () { return M.salonAudio ? M.salonAudio.state() : null; };
    api.groups = function () { return M.salonGroups ? M.salonGroups.fetched.slice() : []; };
    api.titleWords = function () { return M.salonGroups ? M.salonGroups.titleWords || null : null; };
    api.storage = function () { var s = M.salonStorage; return { loadError: s.loadError, syncs: s.syncs, syncing: s.syncing, failing: s.failing }; };
    api.shot = function (name) {  // a shot as base64 PNG, or null
      var b = api.shots[name];
      if (!b) return null;
      var s = '';
      for (var i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
      return btoa(s);
    };
    return api;
  }

  // ---------------------------------------------------------------- the offline copy
  // Once the game runs: the large files it already has go into this build's cache, then
  // the service worker adds the rest (web/sw.js), so a first visit downloads each file
  // once. window.salonOffline is set (and 'salon-offline' sent) when the copy is complete.
  function keepOffline(build, dataBuffer, wasmBuffer, buildText, groupsBuffer) {
    if (!('serviceWorker' in navigator) || !window.caches || params.get('sw') === '0') return;
    var name = 'salon-' + build.version;
    var put = caches.open(name).then(function (cache) {
      return Promise.all([
        cache.put(build.data.file, new Response(dataBuffer, { headers: { 'Content-Type': 'application/octet-stream' } })),
        cache.put(build.wasm.file, new Response(wasmBuffer, { headers: { 'Content-Type': 'application/wasm' } })),
        cache.put('build.json', new Response(buildText, { headers: { 'Content-Type': 'application/json' } })),
        cache.put(build.groups.file, new Response(groupsBuffer, { headers: { 'Content-Type': 'application/json' } })),
      ]);
    });
    // A worker already there is not registered again: in some browsers that waits about a
    // minute while the page draws every frame, and so would the update check after it.
    put.catch(function () {}).then(function () {
      return navigator.serviceWorker.getRegistration();
    }).then(function (existing) {
      return existing && existing.active ? existing : navigator.serviceWorker.register('sw.js');
    }).then(function () {
      return navigator.serviceWorker.ready;
    }).then(function (registration) {
      watchUpdates(registration);
      return caches.open(name);
    }).then(function (cache) {
      return Promise.all(build.files.map(function (f) { return cache.match(f); }));
    }).then(function (hits) {
      var missing = hits.filter(function (h) { return !h; }).length;
      if (missing) throw new Error(missing + ' files are not in it');
      window.salonOffline = true;
      window.dispatchEvent(new Event('salon-offline'));
    }).catch(function (e) {
      console.warn('page: no offline copy (' + (e && e.message || e) + ')');
    });
  }

  // A group's file the game fetched and checked, kept for offline visits (sw.js answers
  // pack/ from this cache). A full or refused store: the game plays from the network.
  var groupStoreWarned = false;
  function keepGroupFile(url, bytes) {
    if (!window.caches || params.get('sw') === '0') return;
    caches.open('salon.groups').then(function (cache) {
      return cache.match(url).then(function (hit) {
        if (!hit) return cache.put(url, new Response(bytes, { headers: { 'Content-Type': 'application/octet-stream' } }));
      });
    }).catch(function (e) {
      if (!groupStoreWarned) console.warn('page: the browser does not keep the game\'s files (' + (e && e.message || e) + '); they come from the network');
      groupStoreWarned = true;
    });
  }

  // ---------------------------------------------------------------- a lost picture
  // The engine waits for the browser to restore a lost WebGL context; one that stays lost
  // past LOST_GRACE_MS is said on the page (with a reload), not left as a blank canvas.
  var LOST_GRACE_MS = 3000;
  function watchContext(canvas) {
    var lostBox = document.getElementById('lost');
    var timer = 0;
    document.getElementById('lost-reload').addEventListener('click', function () { location.reload(); });
    canvas.addEventListener('webglcontextlost', function () {
      clearTimeout(timer);
      timer = setTimeout(function () {
        lostBox.hidden = false;
        window.salonLost = true;
        console.warn('page: the WebGL context stayed lost; the page offers a reload');
      }, LOST_GRACE_MS);
    });
    canvas.addEventListener('webglcontextrestored', function () {
      clearTimeout(timer);
      lostBox.hidden = true;
      window.salonLost = false;
    });
  }

  // ---------------------------------------------------------------- updates
  // A tab kept open for days still learns of a new build: the worker's script is asked
  // for at each start and when the page is shown again (at most hourly); a new one
  // installs beside the running build and serves the next load. The worker that serves
  // this page asks (a page drawing every frame can hold its own update() back for a
  // minute in some browsers); a page without one yet asks itself.
  var UPDATE_EVERY_MS = 3600 * 1000;
  var lastUpdateCheck = 0;
  function checkForUpdate(registration, always) {
    var now = Date.now();
    if (!always && now - lastUpdateCheck < UPDATE_EVERY_MS) return;
    lastUpdateCheck = now;
    // Counted for the tests: every check, and those made on being shown again.
    window.salonUpdateChecks = (window.salonUpdateChecks || 0) + 1;
    if (!always) window.salonUpdateChecksShown = (window.salonUpdateChecksShown || 0) + 1;
    var worker = navigator.serviceWorker.controller;
    if (worker) {
      worker.postMessage('salon-update-check');
    } else {
      registration.update().catch(function (e) {
        console.info('page: no update check (' + (e && e.message || e) + ')');
      });
    }
  }
  function watchUpdates(registration) {
    checkForUpdate(registration, true);
    // A new worker took over (and removed the other builds' caches, a newer one being
    // fetched among them): it is asked again.
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      checkForUpdate(registration, true);
    });
    document.addEventListener('visibilitychange', function () {
      if (!document.hidden) checkForUpdate(registration, false);
    });
  }

  // ---------------------------------------------------------------- start
  if (typeof WebAssembly !== 'object') {
    fail('This browser cannot run the game: it has no WebAssembly.');
    return;
  }
  if (!hasWebGL()) {
    fail('This browser cannot show the game: WebGL is not available or is switched off.');
    return;
  }

  // A note under the progress, which goes on moving.
  var slow = setTimeout(function () {
    if (ready || failed) return;
    statusNote.textContent = 'A slow connection takes a while; reloading the page may help.';
    statusNote.hidden = false;
  }, 20000);

  show('Loading…', 0);
  var started = performance.now();
  var buildText = '', wasmBytes = null, groupsText = '';
  var progress = function () {};
  fetch('build.json', { cache: 'no-cache' }).then(function (r) {
    if (!r.ok) throw new Error('the game is not on this server (build.json: HTTP ' + r.status + ')');
    return r.text();
  }, function (e) {
    throw new Error('the game could not be loaded (' + (e && e.message || 'no connection') + ')');
  }).then(function (text) {
    buildText = text;
    var build = JSON.parse(text);
    // What the title needs: the code, the data package, the groups' manifest and the
    // title's words in the language shown (their size from the manifest until the
    // program's start-up says which language it fetches).
    var got = { data: 0, wasm: 0, groups: 0, words: 0 };
    var sizes = { data: build.data.bytes, wasm: build.wasm.bytes, groups: build.groups.bytes, words: 0 };
    function sum(o) { return o.data + o.wasm + o.groups + o.words; }
    progress = function (part, n, total) {
      got[part] = n;
      if (total !== undefined) sizes[part] = total;
      show('Loading… ' + megabytes(sum(got)) + ' of ' + megabytes(sum(sizes)) + ' MB', sum(got) / sum(sizes));
    };
    var data = download(build.data.file, build.data.bytes, 'The game\'s data', progress.bind(null, 'data'));
    var wasm = download(build.wasm.file, build.wasm.bytes, 'The game\'s code', progress.bind(null, 'wasm')).then(function (bytes) {
      wasmBytes = bytes;
      return WebAssembly.compile(bytes);
    });
    var groups = download(build.groups.file, build.groups.bytes, 'The game\'s index', progress.bind(null, 'groups')).then(function (bytes) {
      groupsText = new TextDecoder().decode(bytes);
      try {
        var langs = JSON.parse(groupsText).languages || {};
        var words = langs[browserLanguage().split('_')[0].toLowerCase()] || langs.en;
        if (words) progress('words', 0, words.bytes);
      } catch (e) {
        throw new Error('the game\'s index is not readable (' + e.message + ')');
      }
      return bytes;
    });
    return Promise.all([data, wasm, Promise.resolve(build), groups]);
  }).then(function (parts) {
    var dataBuffer = parts[0], wasmModule = parts[1], build = parts[2], groupsBuffer = parts[3];
    var frame = frameOption();
    var M = window.Module = {
      canvas: document.getElementById('canvas'),
      salonOptions: {
        test: test,
        seed: Math.max(0, Math.min(4294967295, parseInt(params.get('seed') || '1', 10) || 0)) | 0,
        lang: browserLanguage(),
        frameWidth: frame[0],
        frameHeight: frame[1],
        log: params.get('log') || 'warning',
        fit: params.get('fit') === '1',
        // A test's frames run only when it steps them: every group is fetched before the
        // start, unless the test looks at the streaming itself.
        allGroups: test && params.get('stream') !== '1',
      },
      salonPage: {
        ready: function () {
          ready = true;
          clearTimeout(slow);
          statusBox.hidden = true;
          statusNote.hidden = true;
          watchContext(M.canvas);
          window.salonStartMs = performance.now() - started;
          window.salonReady = true;
          window.dispatchEvent(new Event('salon-ready'));
          keepOffline(build, dataBuffer, wasmBytes, buildText, groupsBuffer);
          wasmBytes = null;
        },
        fail: fail,
        share: offerPicture,
        firstFrame: function () { window.salonFirstFrameMs = performance.now(); },
        // The program's start-up fetching the title's words (web_pre.js).
        titleWords: function (n, total) {
          progress('words', n, total);
          if (n >= total) show('Starting…', 1);
        },
      },
      salonBuild: build,
      salonGroupsManifest: groupsText,
      salonKeepGroupFile: keepGroupFile,
      getPreloadedPackage: function (name, size) {
        if (size !== dataBuffer.byteLength) fail('The game\'s data does not match its code. Reloading the page may help.');
        return dataBuffer;
      },
      instantiateWasm: function (imports, done) {
        WebAssembly.instantiate(wasmModule, imports).then(function (instance) {
          done(instance, wasmModule);
        }, function (e) {
          fail('The game\'s code could not start (' + e.message + ').');
        });
        return {};
      },
      print: function (t) { console.log(t); },
      printErr: function (t) { console.warn(t); },
      onAbort: function (what) {
        fail('The game stopped (' + what + '). Reloading the page may help.');
      },
    };
    if (test) {
      M.salonTest = { shots: {} };
      window.salonTest = M.salonTest;
      M.onRuntimeInitialized = function () { testApi(M); };
    }
    return loadScript(build.dataLoader).then(function () { return loadScript(build.script); });
  }).catch(function (e) {
    fail((e && e.message ? e.message.charAt(0).toUpperCase() + e.message.slice(1) : 'The game could not start') +
         '. Check the connection and reload the page.');
  });
})();
