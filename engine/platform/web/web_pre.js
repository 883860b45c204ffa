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
