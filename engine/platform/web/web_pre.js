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
      return;
    }
    addRunDependency('user-data-folder');
    var done = false;
    var finish = function (err) {
      if (done) return;
      done = true;
      clearTimeout(timer);
      if (err) store.loadError = reason(err);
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
// content), checked for its size and SHA-256, then written under /pack. A group's result
// waits in `finished` until the frame loop takes it (salonGroups.take), so the engine hears
// of it on its own thread, between frames.
//
// With Module.salonOptions.allGroups (the page's test mode, unless it streams), every group
// of groups.json is fetched before main runs, so that a test's frames never wait.
(function () {
  var kParallel = 4;
  var groups = { finished: [], warnedNoDigest: false, fetched: [] };
  Module['salonGroups'] = groups;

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
  // Promise of true when every file is in (written only once all were checked), else false.
  groups.fetchGroup = function (name, files) {
    var next = 0, got = new Array(files.length);
    function worker() {
      if (next >= files.length) return Promise.resolve();
      var i = next++;
      return fetchFile(files[i]).then(function (bytes) { got[i] = bytes; return worker(); });
    }
    var workers = [];
    for (var k = 0; k < Math.min(kParallel, files.length); k++) workers.push(worker());
    return Promise.all(workers).then(function () {
      for (var i = 0; i < files.length; i++) write(files[i], got[i]);
      groups.fetched.push(name);
      return true;
    }, function (e) {
      console.warn('engine: groups: ' + name + ' failed (' + (e && e.message ? e.message : e) + ')');
      return false;
    });
  };
  // Every file is in /pack already, with its size (the data package's group).
  function present(files) {
    return files.every(function (f) {
      try { return FS.stat('/pack/' + f.name).size === f.bytes; } catch (e) { return false; }
    });
  }
  // From the engine: `lines` is "name\tbytes\tsha256" per file.
  groups.start = function (id, name, lines) {
    var files = lines.split('\n').filter(Boolean).map(function (l) {
      var p = l.split('\t');
      return { name: p[0], bytes: +p[1], sha256: p[2] };
    });
    groups.fetchGroup(name, files).then(function (ok) { groups.finished.push({ id: id, ok: ok }); });
  };
  // The next finished attempt as id * 2 + ok, or -1.
  groups.take = function () {
    var f = groups.finished.shift();
    return f ? f.id * 2 + (f.ok ? 1 : 0) : -1;
  };

  Module['preRun'] = Module['preRun'] || [];
  if (typeof Module['preRun'] === 'function') Module['preRun'] = [Module['preRun']];
  Module['preRun'].push(function () {
    if (!(Module['salonOptions'] || {})['allGroups']) return;
    addRunDependency('all-groups');
    fetch('groups.json', { cache: 'no-cache' }).then(function (r) {
      if (!r.ok) throw new Error('groups.json: HTTP ' + r.status);
      return r.json();
    }).then(function (manifest) {
      // One at a time, as the engine would; a group that fails is left to the engine.
      return manifest.groups.reduce(function (p, g) {
        return p.then(function () { return present(g.files) || groups.fetchGroup(g.name, g.files); });
      }, Promise.resolve());
    }).catch(function (e) {
      console.warn('engine: groups: ' + (e && e.message ? e.message : e));
    }).then(function () {
      removeRunDependency('all-groups');
    });
  });
})();
