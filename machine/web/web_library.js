// The C++ side's calls into the page (machine/web/web_page.h). The page itself is web_page.js.
mergeInto(LibraryManager.library, {
  web_page_query: function (buf, capacity) {
    var q = typeof location != 'undefined' ? location.search : '';
    stringToUTF8(q, buf, capacity);
    return lengthBytesUTF8(q);
  },
  web_page_present: function (rgba) {
    Module.streetPage.present(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
  },
  web_page_record_begin: function (frames) {
    Module.streetPage.recordBegin(frames);
  },
  web_page_record_done: function (bytes, size) {
    Module.streetPage.recordDone(HEAPU8.slice(bytes, bytes + size));
  },
  web_page_record_audio: function (bytes, size) {
    Module.streetPage.recordAudio(HEAPU8.slice(bytes, bytes + size));
  },
  web_page_end: function (status) {
    Module.streetPage.end(status);
  },
  web_page_message: function (text) {
    Module.streetPage.message(UTF8ToString(text));
  },
  web_page_now: function () {
    return performance.now();
  },
  web_page_frame_wait: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.streetPage.afterFrame(wakeUp);
    });
  },
  web_page_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      setTimeout(wakeUp, ms);
    });
  },
  web_page_probe: function (value) {
    Module.streetPage.probe(value);
  },
  web_page_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      setTimeout(wakeUp, 0);
    });
  },
});
