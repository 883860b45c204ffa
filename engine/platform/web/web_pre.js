// Runs before main: the user's data folder on IndexedDB (IDBFS), read before the game
// starts, and the syncs that write it back (web_services.cpp asks for one after each
// settings commit). A browser whose store cannot be read, or does not answer within
// kLoadTimeoutMs, leaves the folder in memory for this visit; the reason is kept for the
// engine to log. The game never waits longer than that for its settings. The folder is
// named by the application (Module['appName'], set by the application's own pre-js):
// "/<name>-data", which is also the name of its IndexedDB database.
(function () {
  var kLoadTimeoutMs = 4000;
  var store = {
    dir: '',
    loadError: '',
    syncing: false,
    pending: false,
    failing: false,
    syncs: 0,
  };
  Module['salonStorage'] = store;
  // Settles once the start-up load of the folder has ended, whatever its outcome.
  var loadDone;
  store.loaded = new Promise(function (resolve) { loadDone = resolve; });

  function reason(err) {
    if (!err) return 'unknown error';
    return String(err.message || err.name || err);
  }

  // Writes the folder to IndexedDB; requests during a sync are merged into one after it.
  store.sync = function () {
    if (store.syncing) {
      store.pending = true;
      return;
    }
    store.syncing = true;
    var finish = function (err) {
      store.syncing = false;
      store.syncs++;
      if (err) {
        if (!store.failing)
          console.warn('engine: settings: the browser did not store them (' + reason(err) +
                       '); they are kept for this visit');
        store.failing = true;
      } else {
        if (store.failing) console.log('engine: settings: stored in the browser again');
        store.failing = false;
      }
      if (store.pending) {
        store.pending = false;
        store.sync();
      }
    };
    try {
      FS.syncfs(false, finish);
    } catch (e) {
      finish(e);
    }
  };

  Module['preRun'] = Module['preRun'] || [];
  if (typeof Module['preRun'] === 'function') Module['preRun'] = [Module['preRun']];
  Module['preRun'].push(function () {
    var kDir = '/' + (Module['appName'] || 'app') + '-data';
    store.dir = kDir;
    FS.mkdir(kDir);
    try {
      FS.mount(IDBFS, {}, kDir);
    } catch (e) {
      store.loadError = reason(e);
      loadDone();
      return;
    }
    addRunDependency('user-data-folder');
    var done = false;
    var finish = function (err) {
      if (done) return;
      done = true;
      clearTimeout(timer);
      if (err) store.loadError = reason(err);
      loadDone();
      removeRunDependency('user-data-folder');
    };
    var timer = setTimeout(function () {
      finish(new Error('the browser\'s store did not answer within ' + kLoadTimeoutMs / 1000 + ' s'));
    }, kLoadTimeoutMs);
    try {
      FS.syncfs(true, finish);
    } catch (e) {
      finish(e);
    }
  });
})();

// The pack's groups over the network (web_services.cpp's transport): each file of a group
// from pack/<name> (its hash in the query, so that a cache keyed by URL holds one copy per
// content), checked for its size and SHA-256, then written under /pack once the whole
// group is in. A group's result waits in `finished` until the frame loop takes it
// (salonGroups.take), so the engine hears of it on its own thread, between frames.
//
// A paused fetch (salonGroups.pause) starts no new file; its files in flight finish. The
// checked files of a group that is not whole yet are kept here, and a later fetch of the
// group takes them (and those still in flight) instead of fetching them again.
//
// Before main: the manifest (groups.json, which the page downloaded beside the data
// package) goes to /pack, and the title's words in the language the game will show are
// fetched (the manifest's `languages` table): the language kept in the user's settings,
// else the device's. With Module.salonOptions.allGroups (the page's test mode, unless it
// streams), every group is fetched too, so that a test's frames never wait.
(function () {
  var kParallel = 5;
  var groups = { finished: [], warnedNoDigest: false, fetched: [], attempts: {}, parallel: kParallel };
  Module['salonGroups'] = groups;
  var kept = {};      // URL -> checked bytes, of a group not yet whole
  var inFlight = {};  // URL -> promise of the checked bytes
  var written = {};   // name -> SHA-256 of what this transport wrote under /pack

  function message(e) {
    return e && e.message ? e.message : String(e);
  }
  function hex(buffer) {
    var b = new Uint8Array(buffer), s = '';
    for (var i = 0; i < b.length; i++) s += (b[i] < 16 ? '0' : '') + b[i].toString(16);
    return s;
  }
  function url(file) {
    return 'pack/' + file.name.split('/').map(encodeURIComponent).join('/') + '?v=' + file.sha256.slice(0, 16);
  }
  function checked(file, bytes) {
    if (bytes.byteLength !== file.bytes)
      throw new Error(file.name + ': ' + bytes.byteLength + ' bytes, not ' + file.bytes);
    var subtle = typeof crypto !== 'undefined' && crypto.subtle;
    if (!subtle) {
      // Outside a secure context the browser has no digest: the size is all we can check.
      if (!groups.warnedNoDigest) console.warn('engine: groups: no SHA-256 here (not a secure context); sizes checked only');
      groups.warnedNoDigest = true;
      return Promise.resolve(bytes);
    }
    return subtle.digest('SHA-256', bytes).then(function (d) {
      if (hex(d) !== file.sha256) throw new Error(file.name + ': wrong SHA-256');
      return bytes;
    });
  }
  function write(file, bytes) {
    var path = '/pack/' + file.name;
    var dir = path.slice(0, path.lastIndexOf('/'));
    FS.mkdirTree(dir);
    FS.writeFile(path, new Uint8Array(bytes));
    written[file.name] = file.sha256;
    delete kept[url(file)];
  }
  // Module.salonKeepGroupFile(url, bytes), when the page gives one, keeps a checked file
  // (its offline copy).
  function fetchFile(file) {
    var u = url(file);
    return fetch(u).then(function (r) {
      if (!r.ok) throw new Error(file.name + ': HTTP ' + r.status);
      return r.arrayBuffer();
    }).then(function (bytes) {
      return checked(file, bytes);
    }).then(function (bytes) {
      if (Module['salonKeepGroupFile']) Module['salonKeepGroupFile'](u, bytes);
      return bytes;
    });
  }
  // The checked bytes of `file`: kept, on their way already, or fetched now.
  function file(f) {
    var u = url(f);
    if (kept[u]) return Promise.resolve(kept[u]);
    if (!inFlight[u]) {
      inFlight[u] = fetchFile(f).then(function (bytes) {
        delete inFlight[u];
        kept[u] = bytes;
        return bytes;
      }, function (e) {
        delete inFlight[u];
        throw e;
      });
    }
    return inFlight[u];
  }
  // Promise of 'ready' (every file in, written only once all were checked), 'failed' or
  // 'paused' (`attempt.paused` was set: the files not started yet were left). Files this
  // transport wrote already with the same content (the title's words) are not fetched.
  // After a failure no new file starts.
  groups.fetchGroup = function (name, files, attempt) {
    attempt = attempt || {};
    var todo = files.filter(function (f) { return written[f.name] !== f.sha256; });
    var next = 0, got = new Array(todo.length), failure = null;
    function worker() {
      if (attempt.paused || failure || next >= todo.length) return Promise.resolve();
      var i = next++;
      return file(todo[i]).then(function (bytes) {
        got[i] = bytes;
        return worker();
      }, function (e) {
        failure = failure || e;
      });
    }
    var workers = [];
    for (var k = 0; k < Math.min(kParallel, todo.length); k++) workers.push(worker());
    return Promise.all(workers).then(function () {
      if (failure) {
        console.warn('engine: groups: ' + name + ' failed (' + message(failure) + ')');
        return 'failed';
      }
      for (var i = 0; i < todo.length; i++) if (!got[i]) return 'paused';
      for (i = 0; i < todo.length; i++) write(todo[i], got[i]);
      groups.fetched.push(name);
      return 'ready';
    });
  };
  // Every file is in /pack already, with its size (the data package's group).
  function present(files) {
    return files.every(function (f) {
      try { return FS.stat('/pack/' + f.name).size === f.bytes; } catch (e) { return false; }
    });
  }
  var kEnded = { failed: 0, ready: 1, paused: 2 };
  // From the engine: `lines` is "name\tbytes\tsha256" per file.
  groups.start = function (id, name, lines) {
    var files = lines.split('\n').filter(Boolean).map(function (l) {
      var p = l.split('\t');
      return { name: p[0], bytes: +p[1], sha256: p[2] };
    });
    var attempt = groups.attempts[id] = { paused: false };
    groups.fetchGroup(name, files, attempt).then(function (ended) {
      delete groups.attempts[id];
      groups.finished.push({ id: id, ended: kEnded[ended] });
    });
  };
  groups.pause = function (id) {
    if (groups.attempts[id]) groups.attempts[id].paused = true;
  };
  // The next finished attempt as id * 4 + how it ended (0 failed, 1 in, 2 paused), or -1.
  groups.take = function () {
    var f = groups.finished.shift();
    return f ? f.id * 4 + f.ended : -1;
  };

  // ------------------------------------------------------------ the title's words
  // The language the game shows, as it resolves it (apps/web/main.cpp and AppDelegate):
  // the pick kept in the settings file when there is one, else the device's code. The
  // device's locale ("fr_FR") gives its language part, lowercased; the codes devices
  // report for listed languages are taken as those (the game's aliases); a language the
  // manifest does not name is shown in English, as the game shows it.
  var kAliases = { iw: 'he', 'in': 'id', nb: 'no', nn: 'no' };
  var kEnglish = 'en';
  function deviceCode(locale) {
    var m = /^([A-Za-z]+)(?:[_.@-]|$)/.exec(locale || '');
    if (!m || m[1] === 'C' || m[1] === 'POSIX') return '';
    var code = m[1].toLowerCase();
    return kAliases[code] || code;
  }
  function crc32(bytes) {
    var c, crc = 0xffffffff;
    for (var i = 0; i < bytes.length; i++) {
      c = (crc ^ bytes[i]) & 0xff;
      for (var k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
      crc = (crc >>> 8) ^ c;
    }
    return (crc ^ 0xffffffff) >>> 0;
  }
  // The settings file's entries ("<app>-settings 1 <count> <bytes> <crc>", then "<type>
  // <value> <key>" lines: engine/io/settings.cpp), or null for a file the game would not
  // read (missing, torn, another application's).
  function settings(path) {
    var bytes;
    try { bytes = FS.readFile(path); } catch (e) { return null; }
    var nl = bytes.indexOf(10);
    if (nl < 0) return null;
    var head = new TextDecoder().decode(bytes.subarray(0, nl));
    var m = /^(\S+)-settings 1 (\d+) (\d+) ([0-9a-f]{8})$/.exec(head);
    var body = bytes.subarray(nl + 1);
    if (!m || m[1] !== (Module['appName'] || 'engine') || +m[3] !== body.length || parseInt(m[4], 16) !== crc32(body))
      return null;
    var out = {};
    new TextDecoder().decode(body).split('\n').forEach(function (line) {
      var e = /^([bif]) (\S+) (.*)$/.exec(line);
      if (e) out[e[3]] = e[1] === 'f' ? parseFloat(e[2]) : parseInt(e[2], 10);
    });
    return out;
  }
  // The manifest's entry of the language the game will show.
  function titleLanguage(manifest) {
    var langs = manifest.languages || {};
    var kept = settings(Module['salonStorage'].dir + '/settings.txt');
    if (kept && kept['IsLocalAppLanguage'] === 1 && 'MyMultiLanguageID' in kept) {
      for (var code in langs) if (langs[code].id === kept['MyMultiLanguageID']) return { code: code, entry: langs[code] };
      return { code: kEnglish, entry: langs[kEnglish] };  // not a language: the game shows English
    }
    var device = deviceCode((Module['salonOptions'] || {})['lang']);
    if (langs[device]) return { code: device, entry: langs[device] };
    return { code: kEnglish, entry: langs[kEnglish] };
  }
  // The title's words of the language shown; a language whose words do not come starts
  // the title without them (one warning).
  function titleWords(manifest) {
    var lang = titleLanguage(manifest);
    if (!lang.entry) {
      console.warn('engine: groups: the manifest has no title words for ' + lang.code);
      return Promise.resolve();
    }
    var files = lang.entry.files.filter(function (f) { return !present([f]); });
    var page = Module['salonPage'];
    var got = 0, total = files.reduce(function (n, f) { return n + f.bytes; }, 0);
    if (page && page.titleWords) page.titleWords(0, total);
    return Promise.all(files.map(function (f) {
      return file(f).then(function (bytes) {
        got += f.bytes;
        if (page && page.titleWords) page.titleWords(got, total);
        return bytes;
      });
    })).then(function (all) {
      for (var i = 0; i < files.length; i++) write(files[i], all[i]);
      groups.titleWords = lang.code;
    }, function (e) {
      console.warn('engine: groups: the title\'s words in ' + lang.code + ' could not be fetched (' + message(e) +
                   '); the title starts without them');
    });
  }

  // The manifest: given by the page (Module.salonGroupsManifest, its text), else the
  // site's groups.json.
  function manifestText() {
    if (typeof Module['salonGroupsManifest'] === 'string') return Promise.resolve(Module['salonGroupsManifest']);
    return fetch('groups.json', { cache: 'no-cache' }).then(function (r) {
      if (!r.ok) throw new Error('groups.json: HTTP ' + r.status);
      return r.text();
    });
  }

  Module['preRun'] = Module['preRun'] || [];
  if (typeof Module['preRun'] === 'function') Module['preRun'] = [Module['preRun']];
  Module['preRun'].push(function () {
    addRunDependency('title-words');
    var all = !!(Module['salonOptions'] || {})['allGroups'];
    // The other start-up steps (the data package's files, the user's folder) run first.
    var text = Promise.resolve().then(manifestText);
    var manifest = text.then(function (t) {
      FS.mkdirTree('/pack');
      FS.writeFile('/pack/groups.json', t);  // where the engine reads it
      return JSON.parse(t);
    });
    var words = Promise.all([manifest, Module['salonStorage'].loaded]).then(function (r) {
      return titleWords(r[0]);
    });
    var rest = !all ? Promise.resolve() : manifest.then(function (m) {
      // One at a time, as the engine would; a group that fails is left to the engine.
      return m.groups.reduce(function (p, g) {
        return p.then(function () { return present(g.files) || groups.fetchGroup(g.name, g.files); });
      }, Promise.resolve());
    });
    Promise.all([words, rest]).catch(function (e) {
      console.warn('engine: groups: ' + message(e));
    }).then(function () {
      removeRunDependency('title-words');
    });
  });
})();
