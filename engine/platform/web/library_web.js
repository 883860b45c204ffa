// JavaScript side of the engine's browser platform (linked with --js-library):
//  - engine_audio_*: the Web Audio backend of web_audio.cpp (see web_audio.h for what it
//    promises: the first touch unlocks audio, the music asked for before it starts then,
//    one-shot effects asked for before it are not played late, hidden pages are silent);
//  - engine_history_*: the browser's Back button as the device Back key (web_platform.cpp).
mergeInto(LibraryManager.library, {
  $EngineAudio: {
    ctx: null,
    musicGain: null,
    effectsGain: null,
    buffers: {},      // name -> AudioBuffer
    decoding: {},     // name -> Promise of the AudioBuffer (null when it failed)
    failed: {},       // name -> true once its decoding failed (logged once)
    music: null,      // {key, loop, paused, offset, source, startedAt}
    effects: {},      // handle -> {key, loop, source}
    unlockAsked: false,
    silentStarted: false,  // the one-sample silent sound of the first unlock
    hiddenSuspended: false,
    musicStarts: 0,   // music sources started (a resume starts one more)
    effectStarts: 0,

    position: function (m) {
      var buf = EngineAudio.buffers[m.key];
      if (!m.source || !buf) return m.offset;
      var t = EngineAudio.ctx.currentTime - m.startedAt;
      return m.loop ? t % buf.duration : Math.min(t, buf.duration);
    },
    stopSource: function (src) {
      if (!src) return;
      src.onended = null;
      try { src.stop(); } catch (e) {}
      try { src.disconnect(); } catch (e) {}
    },
    // Calls fn(buffer) when `key` is decoded (at once when it is); nothing when it failed.
    whenReady: function (key, fn) {
      var buf = EngineAudio.buffers[key];
      if (buf) { fn(buf); return; }
      var p = EngineAudio.decoding[key];
      if (p) p.then(function (b) { if (b) fn(b); });
    },
    startMusic: function () {
      var A = EngineAudio, m = A.music;
      if (!m || m.paused || m.source || m.ended || !A.unlockAsked) return;
      A.whenReady(m.key, function (buf) {
        if (A.music !== m || m.paused || m.source || m.ended) return;
        var src = A.ctx.createBufferSource();
        src.buffer = buf;
        src.loop = m.loop;
        src.connect(A.musicGain);
        var offset = Math.min(m.offset, buf.duration);
        src.start(0, offset);
        A.musicStarts++;
        m.startedAt = A.ctx.currentTime - offset;
        m.source = src;
        src.onended = function () {
          if (m.source !== src) return;
          m.source = null;
          m.ended = true;
        };
      });
    },
    startEffect: function (handle) {
      var A = EngineAudio, e = A.effects[handle];
      if (!e || e.source) return;
      A.whenReady(e.key, function (buf) {
        if (A.effects[handle] !== e || e.source) return;
        var src = A.ctx.createBufferSource();
        src.buffer = buf;
        src.loop = e.loop;
        src.connect(A.effectsGain);
        src.start(0);
        A.effectStarts++;
        e.source = src;
        src.onended = function () {
          if (A.effects[handle] === e) delete A.effects[handle];
          try { src.disconnect(); } catch (x) {}
        };
      });
    },
    // The first touch, click or key: ask the browser for audio, then start what waits.
    // Older WebKit runs a context only once a sound was started inside the gesture itself,
    // so the first unlock also plays one silent sample.
    unlock: function () {
      var A = EngineAudio;
      if (!A.ctx || document.hidden) return;
      if (A.ctx.state !== 'running') {
        var p = A.ctx.resume();
        if (p && p.catch) p.catch(function () {});
      }
      if (!A.silentStarted) {
        try {
          var src = A.ctx.createBufferSource();
          src.buffer = A.ctx.createBuffer(1, 1, A.ctx.sampleRate || 22050);
          src.connect(A.ctx.destination);
          src.start(0);
          A.silentStarted = true;
        } catch (e) {}
      }
      if (A.unlockAsked) return;
      A.unlockAsked = true;
      A.startMusic();
      for (var h in A.effects) if (A.effects[h].loop) A.startEffect(h);
    },
  },

  engine_audio_init__deps: ['$EngineAudio'],
  engine_audio_init: function () {
    var A = EngineAudio;
    if (A.ctx) return 1;  // one context per page, shared by every backend made
    var Ctx = typeof window !== 'undefined' && (window.AudioContext || window.webkitAudioContext);
    if (!Ctx) return 0;
    try {
      A.ctx = new Ctx();
    } catch (e) {
      return 0;
    }
    A.musicGain = A.ctx.createGain();
    A.effectsGain = A.ctx.createGain();
    A.musicGain.connect(A.ctx.destination);
    A.effectsGain.connect(A.ctx.destination);
    // Events that count as a user's activation; touchstart does not.
    ['pointerup', 'touchend', 'mousedown', 'keydown', 'click'].forEach(function (type) {
      window.addEventListener(type, A.unlock, true);
    });
    document.addEventListener('visibilitychange', function () {
      if (document.hidden) {
        if (A.ctx.state === 'running') {
          A.hiddenSuspended = true;
          A.ctx.suspend();
        }
      } else if (A.hiddenSuspended) {
        A.hiddenSuspended = false;
        if (A.unlockAsked) A.ctx.resume();
      }
    });
    Module['salonAudio'] = {
      // For tests and the page: what plays now.
      state: function () {
        var m = A.music;
        var effects = 0;
        for (var h in A.effects) if (A.effects[h].source) effects++;
        return {
          context: A.ctx.state,
          unlocked: A.unlockAsked,
          silentStarted: A.silentStarted,
          music: m ? m.key : '',
          musicPlaying: !!(m && m.source),
          musicPaused: !!(m && m.paused),
          effectsPlaying: effects,
          musicStarts: A.musicStarts,
          effectStarts: A.effectStarts,
          musicVolume: A.musicGain.gain.value,
          effectsVolume: A.effectsGain.gain.value,
        };
      },
    };
    return 1;
  },

  engine_audio_known__deps: ['$EngineAudio'],
  engine_audio_known: function (keyPtr) {
    var key = UTF8ToString(keyPtr);
    return EngineAudio.buffers[key] || EngineAudio.decoding[key] || EngineAudio.failed[key] ? 1 : 0;
  },

  engine_audio_decode__deps: ['$EngineAudio'],
  engine_audio_decode: function (keyPtr, bytes, length) {
    var A = EngineAudio, key = UTF8ToString(keyPtr);
    var data = HEAPU8.slice(bytes, bytes + length).buffer;
    var fail = function (why) {
      if (!A.failed[key]) console.warn('engine: audio: cannot decode "' + key + '": ' + why);
      A.failed[key] = true;
      A.decoding[key] = null;
      return null;
    };
    A.decoding[key] = new Promise(function (resolve) {
      // The promise form where there is one; the callback form for older browsers.
      var p = A.ctx.decodeAudioData(data, resolve, function (e) { resolve(null); });
      if (p && p.then) p.then(resolve, function () { resolve(null); });
    }).then(function (buf) {
      if (!buf) return fail('not a sound the browser decodes');
      A.buffers[key] = buf;
      delete A.decoding[key];
      return buf;
    });
  },

  engine_audio_play_music__deps: ['$EngineAudio'],
  engine_audio_play_music: function (keyPtr, loop) {
    var A = EngineAudio;
    if (A.music) A.stopSource(A.music.source);
    A.music = { key: UTF8ToString(keyPtr), loop: !!loop, paused: false, ended: false, offset: 0, source: null, startedAt: 0 };
    A.startMusic();
  },
  engine_audio_pause_music__deps: ['$EngineAudio'],
  engine_audio_pause_music: function () {
    var A = EngineAudio, m = A.music;
    if (!m || m.paused) return;
    m.offset = A.position(m);
    A.stopSource(m.source);
    m.source = null;
    m.paused = true;
  },
  engine_audio_resume_music__deps: ['$EngineAudio'],
  engine_audio_resume_music: function () {
    var m = EngineAudio.music;
    if (!m || !m.paused) return;
    m.paused = false;
    EngineAudio.startMusic();
  },
  engine_audio_stop_music__deps: ['$EngineAudio'],
  engine_audio_stop_music: function () {
    var A = EngineAudio;
    if (A.music) A.stopSource(A.music.source);
    A.music = null;
  },
  engine_audio_set_volumes__deps: ['$EngineAudio'],
  engine_audio_set_volumes: function (music, effects) {
    EngineAudio.musicGain.gain.value = music;
    EngineAudio.effectsGain.gain.value = effects;
  },

  engine_audio_play_effect__deps: ['$EngineAudio'],
  engine_audio_play_effect: function (handle, keyPtr, loop) {
    var A = EngineAudio;
    if (!loop && !A.unlockAsked) return;  // not played late
    A.effects[handle] = { key: UTF8ToString(keyPtr), loop: !!loop, source: null };
    if (A.unlockAsked) A.startEffect(handle);
  },
  engine_audio_stop_effect__deps: ['$EngineAudio'],
  engine_audio_stop_effect: function (handle) {
    var A = EngineAudio, e = A.effects[handle];
    if (!e) return;
    delete A.effects[handle];
    A.stopSource(e.source);
  },
  engine_audio_stop_all_effects__deps: ['$EngineAudio'],
  engine_audio_stop_all_effects: function () {
    var A = EngineAudio;
    for (var h in A.effects) A.stopSource(A.effects[h].source);
    A.effects = {};
  },

  // --- the browser's Back button ---------------------------------------------------------
  // One history entry of our own above the page's: Back pops it (the page stays), the
  // engine gets its Back key, and the entry is pushed again for the next Back. After
  // engine_history_leave the next pop is let through and the browser leaves the page.
  $SalonHistory: { installed: false, leaving: false },
  engine_history_install__deps: ['$SalonHistory'],
  engine_history_install: function () {
    var H = SalonHistory;
    if (H.installed || typeof history === 'undefined' || !history.pushState) return;
    H.installed = true;
    var mark = { salonBack: true };
    if (!(history.state && history.state.salonBack)) history.pushState(mark, '');
    window.addEventListener('popstate', function (e) {
      if (H.leaving) return;
      if (e.state && e.state.salonBack) return;  // a forward move onto our entry
      history.pushState(mark, '');
      _engine_web_history_back();  // web_platform.cpp
    });
  },
  engine_history_leave__deps: ['$SalonHistory'],
  engine_history_leave: function () {
    var H = SalonHistory;
    if (!H.installed || H.leaving) return;
    H.leaving = true;
    history.go(-2);  // past our entry and the page's own: the page before this one
    // Still here a moment later (no page before this one): Back is ours again.
    setTimeout(function () { H.leaving = false; }, 1000);
  },
});
