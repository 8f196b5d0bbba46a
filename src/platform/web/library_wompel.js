// The page's services for the game's web side (platform/web/*.cpp): fetch,
// IndexedDB persistence, sharing, opening pages, the on-screen keyboard and
// the reachability probe. The page (index.html) sets up Module.wompelStorage
// before main runs.
mergeInto(LibraryManager.library, {
  $wompelCopyOut: function(text) {
    var size = lengthBytesUTF8(text) + 1;
    var ptr = _malloc(size);
    stringToUTF8(text, ptr, size);
    return ptr;
  },

  // ---- files: IndexedDB behind the user data folder
  // Saves the data folder to IndexedDB. `flag` (a 32-bit cell, may be 0) is
  // set to 1 when the data is stored, -1 when the browser refused it. Syncs
  // asked for while one runs are done by one more sync after it, so a write
  // is never reported stored by a sync that began before it.
  wompel_storage_persist__proxy: 'async',
  // What was not saved on its own (the log, analytics) goes when the page is hidden or left.
  wompel_storage_persist__postset:
    "if (typeof window !== 'undefined' && !ENVIRONMENT_IS_PTHREAD) {" +
    "  window.addEventListener('pagehide', function() { _wompel_storage_persist(0); });" +
    "  document.addEventListener('visibilitychange', function() {" +
    "    if (document.visibilityState === 'hidden') _wompel_storage_persist(0);" +
    "  });" +
    "}",
  wompel_storage_persist: function(flag) {
    var st = Module.wompelStorage;
    var done = function(ok) {
      if (!flag) return;
      Atomics.store(HEAP32, flag >> 2, ok ? 1 : -1);
      Atomics.notify(HEAP32, flag >> 2);
    };
    if (!st || !st.persistent) { done(true); return; }
    st.waiting.push(done);
    if (st.running) return;
    var run = function() {
      var batch = st.waiting;
      st.waiting = [];
      st.running = true;
      FS.syncfs(false, function(e) {
        st.running = false;
        if (e) {
          st.lastError = String(e && e.message || e);
          err('[page] saving to IndexedDB failed: ' + st.lastError);
        }
        batch.forEach(function(d) { d(!e); });
        if (st.waiting.length) run();
      });
    };
    run();
  },
  // Why progress cannot be kept (a new string to free), or 0 when it can.
  wompel_storage_problem__proxy: 'sync',
  wompel_storage_problem__deps: ['$wompelCopyOut'],
  wompel_storage_problem: function() {
    var st = Module.wompelStorage;
    if (st && st.persistent) return 0;
    return wompelCopyOut(st && st.reason ? st.reason : 'no storage');
  },

  // ---- HTTP through fetch; stepped by the game once per frame
  wompel_http_start__deps: ['$wompelCopyOut'],
  wompel_http_start: function(id, post, url, headersJson, body, bodyLength, timeoutMs, maxBytes) {
    var all = Module.wompelHttp || (Module.wompelHttp = {});
    var r = {done: false, status: 0, error: '', headers: [], body: null, loaded: 0, total: 0};
    all[id] = r;
    var control = new AbortController();
    r.control = control;
    var timer = setTimeout(function() { r.timedOut = true; control.abort(); }, timeoutMs);
    var init = {
      method: post ? 'POST' : 'GET',
      headers: JSON.parse(UTF8ToString(headersJson)),
      // A redirect could carry the token elsewhere: never followed.
      redirect: 'manual',
      cache: 'no-store',
      credentials: 'same-origin',
      signal: control.signal
    };
    if (post) init.body = HEAPU8.slice(body, body + bodyLength);
    var chunks = [];
    fetch(UTF8ToString(url), init).then(function(response) {
      if (response.type === 'opaqueredirect') throw new Error('redirect not followed');
      r.status = response.status;
      response.headers.forEach(function(value, name) { r.headers.push([name, value]); });
      r.total = +(response.headers.get('content-length') || 0);
      if (!response.body) return;
      var reader = response.body.getReader();
      var pump = function() {
        return reader.read().then(function(part) {
          if (part.done) return;
          r.loaded += part.value.length;
          if (r.loaded > maxBytes) {
            r.tooLarge = true;
            control.abort();
            throw new Error('too large');
          }
          chunks.push(part.value);
          return pump();
        });
      };
      return pump();
    }).then(function() {
      var bytes = new Uint8Array(r.loaded);
      var at = 0;
      chunks.forEach(function(c) { bytes.set(c, at); at += c.length; });
      r.body = bytes;
      r.done = true;
      clearTimeout(timer);
    }, function(e) {
      clearTimeout(timer);
      r.error = r.tooLarge ? 'reply larger than ' + maxBytes + ' bytes'
              : r.timedOut ? 'timed out after ' + timeoutMs + ' ms'
              : 'network error: ' + String(e && e.message || e);
      r.done = true;
    });
  },
  // 1 when done; progress (bytes so far, expected) into two doubles at `progress`.
  wompel_http_poll: function(id, progress) {
    var r = Module.wompelHttp && Module.wompelHttp[id];
    if (!r) return 1;
    HEAPF64[progress >> 3] = r.loaded;
    HEAPF64[(progress >> 3) + 1] = r.total;
    return r.done ? 1 : 0;
  },
  // The outcome as JSON {status, error, headers: [[name, value]...]} (a new string to free).
  wompel_http_outcome__deps: ['$wompelCopyOut'],
  wompel_http_outcome: function(id) {
    var r = Module.wompelHttp && Module.wompelHttp[id];
    if (!r) return wompelCopyOut('{"status":0,"error":"unknown request","headers":[]}');
    return wompelCopyOut(JSON.stringify({status: r.status, error: r.error, headers: r.headers}));
  },
  wompel_http_body_size: function(id) {
    var r = Module.wompelHttp && Module.wompelHttp[id];
    return r && r.body ? r.body.length : 0;
  },
  wompel_http_body: function(id, to) {
    var r = Module.wompelHttp && Module.wompelHttp[id];
    if (r && r.body) HEAPU8.set(r.body, to);
  },
  // Drops the request (aborting it when still running).
  wompel_http_forget: function(id) {
    var r = Module.wompelHttp && Module.wompelHttp[id];
    if (!r) return;
    if (!r.done) r.control.abort();
    delete Module.wompelHttp[id];
  },

  // ---- reachability: runs on the probe's worker thread (a blocking request is allowed there)
  wompel_probe_server: function(url, timeoutMs) {
    if (typeof navigator !== 'undefined' && navigator.onLine === false) return 0;
    try {
      var x = new XMLHttpRequest();
      x.open('HEAD', UTF8ToString(url), false);
      x.timeout = timeoutMs;
      x.send();
      return x.status > 0 ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },

  // ---- device services (main thread)
  // 1: the system's share sheet, 2: the clipboard, 0: neither is there.
  wompel_share: function(title, text) {
    var t = UTF8ToString(title), body = UTF8ToString(text);
    if (navigator.share) {
      navigator.share({title: t, text: body}).catch(function(e) {
        if (e && e.name === 'AbortError') return;  // the player closed the sheet
        if (navigator.clipboard) navigator.clipboard.writeText(body).catch(function() {});
      });
      return 1;
    }
    if (navigator.clipboard) {
      navigator.clipboard.writeText(body).catch(function(e) {
        console.warn('wompelcar: clipboard refused: ' + e);
      });
      return 2;
    }
    return 0;
  },
  wompel_clipboard: function(text) {
    if (!navigator.clipboard) return 0;
    navigator.clipboard.writeText(UTF8ToString(text)).catch(function() {});
    return 1;
  },
  // A new tab the opened page cannot reach back from.
  wompel_open_url: function(url) {
    var w = window.open(UTF8ToString(url), '_blank', 'noopener,noreferrer');
    return w === null ? 0 : 1;
  },
  // Shows or hides the on-screen keyboard (the page's hidden text field).
  // Its dependencies are what a self-built SDL2 calls from its own JavaScript
  // (starting audio, calling back): linked in with it, as SDL always is.
  wompel_text_input__deps: ['$autoResumeAudioContext', '$dynCall'],
  wompel_text_input: function(on) {
    if (Module.wompelTextInput) Module.wompelTextInput(!!on);
  },
  // Asks for the page in full screen (1: asked; the browser may still refuse).
  wompel_full_screen: function(on) {
    return Module.wompelFullScreen ? (Module.wompelFullScreen(!!on) ? 1 : 0) : 0;
  },
  // Whether the on-screen keyboard covers part of the page now.
  wompel_keyboard_shown: function() {
    return Module.wompelKeyboardShown ? 1 : 0;
  }
});
