// The page around a program (put before emscripten's own code): the canvas with the picture in its 4:3
// shape, letterboxed; keys and mouse to the machine; full screen and a PNG screenshot; trans.dat kept in
// IndexedDB between visits; the program's end and its status, or the line it printed when it failed.
// What the page knows is in window.street, for people in the console and for the browser tests.
(function () {
  var doc = typeof document != 'undefined' ? document : null;
  var state = {
    name: (doc && doc.body && doc.body.dataset.program) || 'program',
    firstFrameMs: null,   // from the page's navigation start to the first picture on the canvas
    frames: 0,            // pictures put on the canvas
    status: null,         // the program's exit status once it has ended
    lines: [],            // what the program printed on stderr
    record: null,         // a recording's last frame: 64000 display bytes, then 768 DAC bytes
    audio: null,          // a recording's sound (with audio=NAME.wav in the address): a WAV file's bytes
    sounding: false,      // real time: the page's sound has started (at the first key or click)
    stored: false,        // trans.dat was found in IndexedDB at the start
    saved: false,         // trans.dat was written to IndexedDB
    samples: [],          // the program's counter at animation frames: {t: ms, v: value}, the newest last
    storeError: null,     // why trans.dat could not be kept in the browser, when it could not
    recording: null,      // the frame a recording ends on, while the page records
  };
  if (typeof window != 'undefined') window.street = state;

  var canvas = doc && doc.getElementById('screen');
  var stage = doc && doc.getElementById('stage');
  var statusLine = doc && doc.getElementById('status');
  var context = canvas ? canvas.getContext('2d') : null;
  var frameWaiters = [];
  var shots = 0;
  var DIR = '/street';
  var TABLE = DIR + '/trans.dat';
  var tableTime = null;   // trans.dat's mtime as last loaded or stored
  // Pages in one folder share their trans.dat, as programs started in one folder do on the desktop.
  var storeKey = (typeof location != 'undefined' ? location.pathname.replace(/[^/]*$/, '') : '/') + 'trans.dat';
  state.storeKey = storeKey;

  function say(text) {
    if (statusLine) statusLine.textContent = text;
  }

  // --- trans.dat in IndexedDB ---------------------------------------------------------------------------
  // The stored table is a convenience: whatever the browser's storage does (an older database without
  // our store, a value that is no table, a refusal, an exception), the program runs and builds the
  // table afresh, and one line says the table could not be kept.
  function storeFailed(why) {
    if (state.storeError !== null) return;
    state.storeError = String((why && why.message) || why || 'unknown error');
    var line = 'trans.dat cannot be kept in this browser (' + state.storeError + '); the table is built afresh';
    state.lines.push(line);
    console.warn(line);
  }
  function storeOpen() {
    return new Promise(function (resolve) {
      if (typeof indexedDB == 'undefined') return resolve(null);
      function open(version) {
        var request = version ? indexedDB.open('street', version) : indexedDB.open('street');
        request.onupgradeneeded = function () {
          if (!request.result.objectStoreNames.contains('files')) request.result.createObjectStore('files');
        };
        request.onsuccess = function () {
          var db = request.result;
          if (db.objectStoreNames.contains('files')) return resolve(db);
          // A database of ours from before, without the store: one version up adds it.
          var next = db.version + 1;
          db.close();
          if (version) return resolve(null);
          try { open(next); } catch (e) { storeFailed(e); resolve(null); }
        };
        request.onerror = function () { storeFailed(request.error); resolve(null); };
        request.onblocked = function () { storeFailed('the storage is held by another page'); resolve(null); };
      }
      try { open(0); } catch (e) { storeFailed(e); resolve(null); }
    });
  }
  function storeGet(name) {
    return storeOpen().then(function (db) {
      if (!db) return null;
      return new Promise(function (resolve) {
        var get = db.transaction('files', 'readonly').objectStore('files').get(name);
        get.onsuccess = function () { db.close(); resolve(get.result === undefined ? null : get.result); };
        get.onerror = function () { db.close(); storeFailed(get.error); resolve(null); };
      });
    });
  }
  function storePut(name, bytes) {
    return storeOpen().then(function (db) {
      if (!db) return false;
      return new Promise(function (resolve) {
        var tx = db.transaction('files', 'readwrite');
        tx.objectStore('files').put(bytes, name);
        tx.oncomplete = function () { db.close(); resolve(true); };
        tx.onerror = tx.onabort = function () { db.close(); storeFailed(tx.error); resolve(false); };
      });
    }).catch(function (e) { storeFailed(e); return false; });
  }
  // The program writes trans.dat before its first frame; it is stored once it is there or has changed.
  // One after another, so the end waits for a store that the first frame began.
  var storing = Promise.resolve();
  function persist() {
    storing = storing.then(function () {
      var found = FS.analyzePath(TABLE);
      if (!found.exists) return false;
      var time = FS.stat(TABLE).mtime.getTime();
      if (tableTime === time) return false;
      tableTime = time;
      return storePut(storeKey, FS.readFile(TABLE)).then(function (ok) {
        if (ok) state.saved = true;
        return ok;
      });
    }).catch(function (e) { storeFailed(e); return false; });
    return storing;
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdirTree(DIR);
    FS.chdir(DIR);
    addRunDependency('street-store');
    storeGet(storeKey).then(function (bytes) {
      if (bytes === null) return;
      if (!(bytes instanceof ArrayBuffer) && !ArrayBuffer.isView(bytes)) throw new Error('the stored value is no table');
      FS.writeFile(TABLE, bytes instanceof ArrayBuffer ? new Uint8Array(bytes)
                                                      : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
      tableTime = FS.stat(TABLE).mtime.getTime();
      state.stored = true;
    }).catch(function (e) {
      storeFailed(e);
      try { FS.unlink(TABLE); } catch (ignored) {}
    }).then(function () { removeRunDependency('street-store'); });
  });

  Module.print = function (text) { console.log(text); };
  Module.printErr = function (text) {
    state.lines.push(text);
    console.warn(text);
  };

  // --- the picture ----------------------------------------------------------------------------------------
  // The largest 4:3 rectangle inside the stage, centred: pixels 1.2 times as tall as wide.
  function layout() {
    if (!canvas || !stage) return;
    var w = stage.clientWidth, h = stage.clientHeight;
    var pw = w, ph = h;
    if (w * 3 > h * 4) pw = Math.floor(h * 4 / 3); else ph = Math.floor(w * 3 / 4);
    canvas.style.width = pw + 'px';
    canvas.style.height = ph + 'px';
    canvas.style.left = Math.floor((w - pw) / 2) + 'px';
    canvas.style.top = Math.floor((h - ph) / 2) + 'px';
  }
  if (typeof window != 'undefined') {
    window.addEventListener('resize', layout);
    if (doc) doc.addEventListener('fullscreenchange', layout);
    layout();
  }

  // --- sound ------------------------------------------------------------------------------------------------
  // Browsers let a page sound only after a key or a click: the first one starts it. Each animation frame
  // then takes what the machine's stream has finished and queues it right behind what is queued, a little
  // ahead of the context's clock, so that the pieces play back to back.
  var AUDIO_RATE = 44100;
  var AUDIO_AHEAD = 0.05;        // seconds queued ahead of the context's time when (re)starting
  var AUDIO_AHEAD_MAX = 0.25;    // queued further ahead than this: start again nearer (a tab that slept)
  var audio = { context: null, next: 0 };
  function soundStart() {
    if (audio.context || typeof AudioContext == 'undefined') return;
    try {
      audio.context = new AudioContext({ sampleRate: AUDIO_RATE });
    } catch (e) {
      audio.context = null;  // no sound here; the program runs on
      return;
    }
    if (audio.context.state == 'suspended') audio.context.resume();
    state.sounding = true;
  }
  function soundPump() {
    if (!Module.calledRun || state.status !== null) return;
    var n = Module._web_audio_take();  // taken even in silence, so that nothing piles up
    var ctx = audio.context;
    if (!ctx || n <= 0) return;
    var from = Module._web_audio_samples() >> 1;
    var buffer = ctx.createBuffer(1, n, AUDIO_RATE);
    var out = buffer.getChannelData(0);
    for (var i = 0; i < n; ++i) out[i] = HEAP16[from + i] / 32768;
    var source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    var now = ctx.currentTime;
    if (audio.next < now || audio.next > now + AUDIO_AHEAD_MAX) audio.next = now + AUDIO_AHEAD;
    source.start(audio.next);
    audio.next += n / AUDIO_RATE;
  }
  if (doc) ['keydown', 'mousedown', 'touchstart'].forEach(function (t) { doc.addEventListener(t, soundStart); });

  function onFrame(time) {
    if (Module.calledRun && state.status === null) {
      padPoll();
      Module._web_frame();
    }
    soundPump();
    var waiters = frameWaiters;
    frameWaiters = [];
    waiters.forEach(function (wake) { wake(); });
    if (state.status === null && typeof requestAnimationFrame != 'undefined') requestAnimationFrame(onFrame);
  }
  if (typeof requestAnimationFrame != 'undefined') requestAnimationFrame(onFrame);

  function toggleFullscreen() {
    if (!doc || !stage) return;
    if (doc.fullscreenElement) doc.exitFullscreen(); else if (stage.requestFullscreen) stage.requestFullscreen();
  }
  function screenshot() {
    if (!canvas) return;
    canvas.toBlob(function (blob) {
      var a = doc.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = state.name + '-' + String(++shots).padStart(4, '0') + '.png';
      doc.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(a.href); }, 1000);
    }, 'image/png');
  }
  if (doc) {
    var full = doc.getElementById('fullscreen');
    if (full) full.addEventListener('click', toggleFullscreen);
    var shot = doc.getElementById('screenshot');
    if (shot) shot.addEventListener('click', screenshot);
  }

  // --- keys and mouse -------------------------------------------------------------------------------------
  function mods(e) {
    // The order of web_key's modifier bits: Shift, Ctrl, left Alt, right Alt (AltGr), Num Lock.
    var alt = e.getModifierState && e.getModifierState('AltGraph');
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey && !alt ? 2 : 0) | (e.altKey && !alt ? 4 : 0) | (alt ? 8 : 0) |
           (e.getModifierState && e.getModifierState('NumLock') ? 16 : 0);
  }
  function onStack(text) {
    var size = lengthBytesUTF8(text) + 1;
    var at = stackAlloc(size);
    stringToUTF8(text, at, size);
    return at;
  }
  function onKey(e) {
    if (state.status !== null || !Module.calledRun) return;
    // 0: nothing of ours; 1: went to the program; 2: full screen; 3: screenshot.
    // Called directly, not through ccall: while the program sleeps, ccall hands back a promise.
    var sp = stackSave();
    var code = onStack(e.code || ''), key = onStack(e.key || '');
    var done = Module._web_key(code, key, mods(e), e.repeat ? 1 : 0);
    stackRestore(sp);
    if (done === 2) toggleFullscreen();
    if (done === 3) screenshot();
    if (done !== 0) e.preventDefault();
  }
  function onKeyUp(e) {
    if (state.status !== null || !Module.calledRun) return;
    var sp = stackSave();
    Module._web_key_up(onStack(e.code || ''));
    stackRestore(sp);
  }
  // Keys let go while the page is not in front would never come up here.
  function onBlur() {
    if (state.status !== null || !Module.calledRun) return;
    Module._web_keys_release();
  }

  // --- gamepads: polled at every animation frame, their changes given to the program as keys ---------------
  // The d-pad and the left stick both stand for the arrows (standard buttons 12..15); a stick's direction
  // goes down past PRESS and up inside RELEASE, as the window has it.
  var PAD_PRESS = 0.5, PAD_RELEASE = 0.25;
  var PAD_BUTTONS = [0, 1, 9, 12, 13, 14, 15];
  var pads = {};   // index -> {button -> down, as the program has it; stick directions}
  function padPoll() {
    if (typeof navigator == 'undefined' || !navigator.getGamepads) return;
    var list = navigator.getGamepads() || [];
    var seen = {};
    for (var i = 0; i < list.length; i++) {
      var g = list[i];
      if (!g || !g.connected) continue;
      seen[g.index] = true;
      var p = pads[g.index] || (pads[g.index] = { sent: {}, stick: { 12: false, 13: false, 14: false, 15: false } });
      var x = g.axes.length > 0 ? g.axes[0] : 0, y = g.axes.length > 1 ? g.axes[1] : 0;
      var axis = { 12: -y, 13: y, 14: -x, 15: x };
      for (var b in axis) p.stick[b] = p.stick[b] ? axis[b] > PAD_RELEASE : axis[b] >= PAD_PRESS;
      PAD_BUTTONS.forEach(function (b) {
        var pressed = !!(g.buttons[b] && g.buttons[b].pressed) || (b >= 12 && p.stick[b]);
        if (pressed === !!p.sent[b]) return;
        p.sent[b] = pressed;
        Module._web_pad_button(g.index, b, pressed ? 1 : 0);
      });
    }
    for (var index in pads) {
      if (seen[index]) continue;
      Module._web_pad_gone(Number(index));
      delete pads[index];
    }
  }

  function onMouse(e) {
    if (state.status !== null || !Module.calledRun || !canvas) return;
    var r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return;
    // Through the letterbox: the picture's own rectangle, clamped to the screen.
    var x = Math.min(319, Math.max(0, Math.floor((e.clientX - r.left) * 320 / r.width)));
    var y = Math.min(199, Math.max(0, Math.floor((e.clientY - r.top) * 200 / r.height)));
    var b = e.buttons;
    Module._web_mouse((b & 1 ? 1 : 0) | (b & 2 ? 2 : 0) | (b & 4 ? 4 : 0), x, y);
  }
  if (doc) {
    doc.addEventListener('keydown', onKey);
    doc.addEventListener('keyup', onKeyUp);
    if (typeof window != 'undefined') window.addEventListener('blur', onBlur);
    doc.addEventListener('visibilitychange', function () { if (doc.hidden) onBlur(); });
    ['mousemove', 'mousedown', 'mouseup'].forEach(function (t) { doc.addEventListener(t, onMouse); });
    if (canvas) canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  }

  // --- what the C++ side calls (web_library.js) -----------------------------------------------------------
  Module.streetPage = {
    present: function (rgba) {
      if (context) context.putImageData(new ImageData(new Uint8ClampedArray(rgba), 320, 200), 0, 0);
      if (++state.frames === 1) {
        state.firstFrameMs = performance.now();
        if (state.status === null) {
          say(state.recording !== null
                ? state.name + ' is recording frame ' + state.recording + ' of its script; keys and the mouse do not reach it'
                : state.name + ' is running: keys and the mouse go to it; F11 full screen, F12 screenshot');
        }
        persist();
      }
    },
    recordBegin: function (frames) { state.recording = frames; },
    recordDone: function (bytes) { state.record = bytes; },
    recordAudio: function (bytes) { state.audio = bytes; },
    probe: function (value) {
      state.samples.push({ t: performance.now(), v: value });
      if (state.samples.length > 4000) state.samples.splice(0, 1000);
    },
    message: function (text) { state.lines.push(text); say(text); },
    afterFrame: function (wake) { frameWaiters.push(wake); },
    end: function (status) {
      var last = state.lines.length ? state.lines[state.lines.length - 1] : '';
      say(status === 0 ? state.name + ' has ended (status 0)'
                       : (last ? last + ' ' : '') + '(' + state.name + ' ended with status ' + status + ')');
      if (doc && doc.body) doc.body.dataset.status = String(status);
      persist().then(function () { state.status = status; }, function () { state.status = status; });
    },
  };
})();
