// Browser tests of the programs' pages (build-web/web/), in Debian's chromium, headless.
//   node page_test.mjs CASE
// Environment: STREET_WEB_DIR (the pages), STREET_STREETKIT (a native streetkit), STREET_CHROMIUM.
// Each case starts its own browser and its own static server on 127.0.0.1, and ends with status 0 when
// every check held; a failed check prints what it found and ends with status 1.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const webDir = process.env.STREET_WEB_DIR;
const streetkit = process.env.STREET_STREETKIT;
const browserPath = process.env.STREET_CHROMIUM || '/usr/bin/chromium';
// Generous: a loaded two-core machine may take many seconds to start a browser and compile a page.
const LOAD_TIMEOUT_MS = 120000;

let failures = 0;
function check(ok, what, detail) {
  if (ok) {
    console.log('ok: ' + what);
  } else {
    failures++;
    console.log('FAILED: ' + what + (detail !== undefined ? '\n  ' + detail : ''));
  }
}

// --- the pages on a small static server ------------------------------------------------------------------
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png' };
function serve(dir) {
  return new Promise((resolve) => {
    const server = createServer((req, res) => {
      const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      const file = path.join(dir, path.normalize(name).replace(/^([/\\])+/, ''));
      if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      fs.createReadStream(file).pipe(res);
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

async function withBrowser(body) {
  const server = await serve(path.resolve(webDir));
  const base = 'http://127.0.0.1:' + server.address().port + '/';
  // No flags: the single file must open from a local folder as a person's browser opens it.
  const browser = await chromium.launch({ executablePath: browserPath, timeout: LOAD_TIMEOUT_MS });
  try {
    await body(browser, base);
  } finally {
    await browser.close();
    server.close();
  }
}

async function openPage(context, url, setup) {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  if (setup) await page.addInitScript(setup);
  await page.goto(url, { timeout: LOAD_TIMEOUT_MS });
  return page;
}

async function waitEnd(page) {
  await page.waitForFunction(() => window.street && window.street.status !== null, null, { timeout: LOAD_TIMEOUT_MS });
  return page.evaluate(() => ({
    status: window.street.status,
    text: document.getElementById('status').textContent,
    lines: window.street.lines,
    record: window.street.record ? Array.from(window.street.record) : null,
  }));
}

// --- the native recording ----------------------------------------------------------------------------------
const tempDirs = [];
process.on('exit', () => tempDirs.forEach((d) => fs.rmSync(d, { recursive: true, force: true })));
function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'street-web-'));
  tempDirs.push(dir);
  return dir;
}
// A folder with the assets that the pages have built in (and trans.dat, when given).
function assetFolder(table) {
  const dir = tempDir();
  execFileSync(streetkit, ['assets', dir]);
  if (table) fs.writeFileSync(path.join(dir, 'trans.dat'), table);
  return dir;
}
function nativeRecord(dir, program, args) {
  const out = path.join(dir, 'native.raw');
  execFileSync(streetkit, ['record', program, ...args, '--out', out], { cwd: dir });
  return fs.readFileSync(out);
}
// The record options as the page's address takes them: --frames 200 --keys 60,90 -> frames=200&keys=60,90.
function query(args) {
  const parts = ['record'];
  for (let i = 0; i < args.length; i += 2) parts.push(args[i].replace(/^--/, '') + '=' + args[i + 1]);
  return '?' + parts.join('&');
}
function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}
function sameBytes(what, page, native) {
  const got = page ? Buffer.from(page) : Buffer.alloc(0);
  const at = firstDifference(got, native);
  check(at < 0, what, 'the page gave ' + got.length + ' bytes, streetkit ' + native.length + '; first difference at ' + at);
}

const SCRIPTS = {
  // A long address (over 1 kB): a key at every other frame.
  streetmodes: ['--frames', '600', '--keys', Array.from({ length: 300 }, (_, i) => 2 * i + 1).join(','),
                '--mouse', '250,190'],
  streettimed: ['--frames', '90', '--ticks', '3'],
  streetsync: ['--frames', '60'],
};

// --- the cases -----------------------------------------------------------------------------------------------
const cases = {};

// The page on the virtual clock shows what streetkit record saves, byte for byte: display and DAC.
for (const program of Object.keys(SCRIPTS)) {
  cases['deterministic.' + program] = () => withBrowser(async (browser, base) => {
    const native = nativeRecord(assetFolder(), program, SCRIPTS[program]);
    const context = await browser.newContext();
    const end = await waitEnd(await openPage(context, base + program + '.html' + query(SCRIPTS[program])));
    check(end.status === 0, program + ' ended with status 0', 'status ' + end.status + ': ' + end.text);
    sameBytes(program + ': the last frame equals streetkit record ' + SCRIPTS[program].join(' '), end.record, native);
  });
}

// The self-contained page, opened from a local file, does the same.
cases['single-file'] = () => withBrowser(async (browser) => {
  const program = 'streetmodes';
  const args = ['--frames', '120', '--keys', '5,5,5', '--mouse', '17,133', '--ticks', '4'];
  const native = nativeRecord(assetFolder(), program, args);
  const context = await browser.newContext();
  const url = 'file://' + path.resolve(webDir, program + '-single.html') + query(args);
  const end = await waitEnd(await openPage(context, url));
  check(end.status === 0, 'the single file ended with status 0', end.text);
  sameBytes('the single file\'s last frame equals streetkit record', end.record, native);
});

// trans.dat is kept in IndexedDB: a first visit stores the table the program built, and a later visit
// (of another program's page in the same folder) reads the stored table (one changed on purpose shows in
// the frame, as it would in streetkit's).
cases['store'] = () => withBrowser(async (browser, base) => {
  const program = 'streettimed';
  const args = ['--frames', '30'];
  const dir = assetFolder();
  nativeRecord(dir, program, args);  // builds and writes trans.dat beside the assets
  const built = fs.readFileSync(path.join(dir, 'trans.dat'));
  const context = await browser.newContext();

  const first = await openPage(context, base + program + '.html' + query(args));
  await waitEnd(first);
  const stored = await first.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('street', 1);
    open.onsuccess = () => {
      const get = open.result.transaction('files').objectStore('files').get(window.street.storeKey);
      get.onsuccess = () => resolve(get.result ? Array.from(new Uint8Array(get.result)) : null);
    };
  }));
  sameBytes('the first visit stored the trans.dat that streetkit builds', stored, built);
  const firstState = await first.evaluate(() => ({ stored: window.street.stored, saved: window.street.saved }));
  check(!firstState.stored && firstState.saved, 'the first visit found no table and stored one', JSON.stringify(firstState));

  // Every entry mixed to colour 1: the runner's translucent body shows it.
  const changed = Buffer.alloc(built.length, 1);
  await first.evaluate((bytes) => new Promise((resolve) => {
    const open = indexedDB.open('street', 1);
    open.onsuccess = () => {
      const tx = open.result.transaction('files', 'readwrite');
      tx.objectStore('files').put(new Uint8Array(bytes), window.street.storeKey);
      tx.oncomplete = () => { open.result.close(); resolve(); };
    };
  }), Array.from(changed));
  await first.close();

  // Another page of the same folder: they share the table, as programs started in one folder do.
  const native = nativeRecord(assetFolder(changed), 'streetsync', ['--frames', '20']);
  const second = await openPage(context, base + 'streetsync.html' + query(['--frames', '20']));
  const end = await waitEnd(second);
  const secondState = await second.evaluate(() => ({ stored: window.street.stored }));
  check(secondState.stored, 'the second visit found the stored table');
  sameBytes('the second visit drew through the stored table, as streetkit does with it', end.record, native);
});

// A recording's canvas ends on the recorded frame, however many keys wait when it is captured, and the
// status line never says that keys and the mouse go to the program while it records.
cases['record-canvas'] = () => withBrowser(async (browser, base) => {
  const program = 'streetmodes';
  const dir = assetFolder();
  for (const keys of [1, 300]) {
    const args = ['--frames', '30', '--keys', Array(keys).fill('30').join(',')];
    const native = nativeRecord(dir, program, args);
    const context = await browser.newContext();
    const page = await openPage(context, base + program + '.html' + query(args), () => {
      window.statusTexts = [];
      new MutationObserver(() => window.statusTexts.push(document.getElementById('status').textContent))
        .observe(document, { subtree: true, childList: true, characterData: true });
    });
    const end = await waitEnd(page);
    const what = keys + ' key(s) at frame 30: ';
    check(end.status === 0, what + 'ended with status 0', end.text);
    sameBytes(what + 'the recorded frame equals streetkit record', end.record, native);
    const shown = await page.evaluate(() => ({
      frames: window.street.frames,
      texts: window.statusTexts,
      rgba: Array.from(document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data),
    }));
    check(shown.frames === 30, what + 'the canvas was given frames 1 to 30 only', shown.frames + ' frames');
    // The recorded frame through the DAC's widening, as the page draws it.
    const want = Buffer.alloc(320 * 200 * 4);
    for (let i = 0; i < 64000; ++i) {
      const c = native[i];
      for (let k = 0; k < 3; ++k) want[4 * i + k] = Math.floor(((native[64000 + 3 * c + k] & 63) * 255 + 31) / 63);
      want[4 * i + 3] = 255;
    }
    sameBytes(what + 'the canvas ends showing the recorded frame', shown.rgba, want);
    check(shown.texts.some((t) => t.includes('is recording frame 30')) &&
          !shown.texts.some((t) => t.includes('keys and the mouse go to it')),
          what + 'the status line says it records, never that keys and the mouse go to it', JSON.stringify(shown.texts));
    await context.close();
  }
});

// Whatever the browser's storage holds or does, the page runs and builds the table afresh: an older
// database without the store (mended, and the table kept), a stored value that is a number, a storage
// that throws (one line each saying the table could not be kept).
cases['store-failure'] = () => withBrowser(async (browser, base) => {
  const program = 'streettimed';
  const args = ['--frames', '20'];
  const native = nativeRecord(assetFolder(), program, args);
  const setups = {
    'an older database without the store': { prepare: () => new Promise((resolve) => {
      const open = indexedDB.open('street', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('other');
      open.onsuccess = () => { open.result.close(); resolve(); };
    }), kept: true },
    'a stored value that is a number': { prepare: () => new Promise((resolve) => {
      const open = indexedDB.open('street', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('files');
      open.onsuccess = () => {
        const tx = open.result.transaction('files', 'readwrite');
        tx.objectStore('files').put(65536, '/trans.dat');
        tx.oncomplete = () => { open.result.close(); resolve(); };
      };
    }), kept: true, line: true },
    'a storage that throws': { init: () => {
      IDBFactory.prototype.open = function () { throw new Error('storage refused'); };
    }, kept: false, line: true },
  };
  for (const [what, setup] of Object.entries(setups)) {
    const context = await browser.newContext();
    if (setup.prepare) {
      // The same origin, before any page of ours has opened the storage.
      const blank = await context.newPage();
      await blank.goto(base + program + '.js', { timeout: LOAD_TIMEOUT_MS });
      await blank.evaluate(setup.prepare);
      await blank.close();
    }
    const page = await openPage(context, base + program + '.html' + query(args), setup.init);
    const end = await waitEnd(page);
    check(end.status === 0, what + ': the page ran to its end', 'status ' + end.status + ': ' + end.text);
    sameBytes(what + ': drawn through a table built afresh', end.record, native);
    const st = await page.evaluate(() => ({ stored: window.street.stored, saved: window.street.saved,
                                            error: window.street.storeError }));
    const lines = end.lines.filter((l) => l.includes('trans.dat cannot be kept'));
    check(!st.stored && st.saved === setup.kept, what + ': nothing read, ' + (setup.kept ? 'the table kept' : 'nothing kept'),
          JSON.stringify(st));
    check(lines.length === (setup.line ? 1 : 0), what + ': ' + (setup.line ? 'one line' : 'no line') + ' about it',
          JSON.stringify(end.lines));
    await context.close();
  }
});

// A program that cannot start shows the one line it printed, and its status.
cases['startup-failure'] = () => withBrowser(async (browser, base) => {
  const context = await browser.newContext();
  // Before the program starts, its sprite file goes (the page's files are built in).
  const page = await openPage(context, base + 'streetsync.html', () => {
    window.Module = { preRun: [() => FS.unlink('/street/run.spr')] };
  });
  const end = await waitEnd(page);
  check(end.status === 1, 'the program ended with status 1', 'status ' + end.status);
  check(end.lines.length === 1 && /^streetsync: run\.spr: /.test(end.lines[0]), 'it printed one line naming run.spr',
        JSON.stringify(end.lines));
  check(end.lines.length === 1 && end.text.includes(end.lines[0]) && end.text.includes('status 1'),
        'the page shows that line and the status', end.text);

  // An address the page cannot read: one line naming the parameter, status 2, and the program never runs.
  const bad = await waitEnd(await openPage(context, base + 'streetsync.html?record&frames=0'));
  check(bad.status === 2 && /^streetsync: frames wants /.test(bad.text) && bad.record === null,
        'a bad record script is named on the page with status 2', bad.status + ': ' + bad.text);
  // What belongs to a recording is refused without one, as on the command line.
  const alone = await waitEnd(await openPage(context, base + 'streetsync.html?frames=30'));
  check(alone.status === 2 && /^streetsync: frames needs record/.test(alone.text),
        'a record parameter without record is refused with status 2', alone.status + ': ' + alone.text);
});

// A program of someone's own, built by one line through its one entry point: on the virtual clock its
// frame k shows what it drew after k - 1 retraces, over its own palette; in real time its keys end it
// with its own status.
cases['own-program'] = () => withBrowser(async (browser, base) => {
  const frames = 12;
  const context = await browser.newContext();
  const end = await waitEnd(await openPage(context, base + 'ownprogram.html?record&frames=' + frames));
  check(end.status === 0, 'the recording ended with status 0', end.text);
  const expected = Buffer.alloc(64000 + 768);
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < 320; ++x) expected[y * 320 + x] = (x + y + frames - 1) & 255;
  for (let i = 0; i < 256; ++i) expected.set([i >> 2, i >> 2, 63 - (i >> 2)], 64000 + 3 * i);
  sameBytes('frame ' + frames + ' shows its drawing and its palette', end.record, expected);

  for (const [key, status] of [['Escape', 0], ['x', 3]]) {
    const page = await openPage(context, base + 'ownprogram.html');
    await page.waitForFunction(() => window.street && window.street.frames > 3, null, { timeout: LOAD_TIMEOUT_MS });
    await page.keyboard.press(key);
    const done = await waitEnd(page);
    check(done.status === status && done.text.includes('status ' + status), key + ' ends it with status ' + status,
          done.text);
  }
  // A read without a test first waits for the key, and the page stays alive meanwhile.
  const page = await openPage(context, base + 'ownprogram.html');
  await page.waitForFunction(() => window.street && window.street.frames > 3, null, { timeout: LOAD_TIMEOUT_MS });
  await page.keyboard.press('w');
  await page.waitForTimeout(500);
  const waiting = await page.evaluate(() => window.street.status);
  check(waiting === null, 'a key read waits for the key', 'status ' + waiting);
  await page.keyboard.press('k');
  const read = await waitEnd(page);
  check(read.status === 4, 'the read gave the key pressed next', 'status ' + read.status);
});

// The mouse through the letterbox: the page's pointer on the picture in display pixels, clamped to the
// screen beside it; the buttons in the driver's bits.
// Sound: the page's recording keeps the sound a native --audio writes, byte for byte; in real time the
// page's sound starts at the first key, and the program runs on and ends as before.
cases['sound'] = () => withBrowser(async (browser, base) => {
  const frames = 60;
  const dir = tempDir();
  execFileSync(path.join(path.dirname(streetkit), 'soundprogram'),
               ['--record', path.join(dir, 'native.raw'), '--frames', String(frames), '--audio', 'native.wav'],
               { cwd: dir });
  const native = fs.readFileSync(path.join(dir, 'native.wav'));
  const context = await browser.newContext();
  const page = await openPage(context, base + 'soundprogram.html?record&frames=' + frames + '&audio=page.wav');
  await waitEnd(page);
  const audio = await page.evaluate(() => (window.street.audio ? Array.from(window.street.audio) : null));
  sameBytes('the recorded sound equals the native --audio WAV', audio, native);
  let loud = 0;
  for (let i = 44; i + 1 < native.length; i += 2) loud += native.readInt16LE(i) !== 0 ? 1 : 0;
  check(loud > 10000, 'and it is not silence', loud + ' samples not silent');

  const live = await openPage(context, base + 'soundprogram.html');
  await live.waitForFunction(() => window.street && window.street.frames > 3, null, { timeout: LOAD_TIMEOUT_MS });
  check(!(await live.evaluate(() => window.street.sounding)), 'no sound before a key or a click');
  await live.keyboard.press('a');
  await live.waitForFunction(() => window.street.sounding, null, { timeout: LOAD_TIMEOUT_MS });
  const before = await live.evaluate(() => window.street.frames);
  await live.waitForFunction((n) => window.street.frames > n + 10, before, { timeout: LOAD_TIMEOUT_MS });
  await live.keyboard.press('Escape');
  const done = await waitEnd(live);
  check(done.status === 0, 'the sounding page runs on and ends on Esc with status 0', done.text);
});

cases['mouse'] = () => withBrowser(async (browser, base) => {
  // 1000x660 with the 30-pixel bar below: the picture is 840x630 at x = 80.
  const context = await browser.newContext({ viewport: { width: 1000, height: 660 } });
  const page = await openPage(context, base + 'ownprogram.html');
  await page.waitForFunction(() => window.street && window.street.frames > 3, null, { timeout: LOAD_TIMEOUT_MS });
  const lines = [];
  page.on('console', (m) => { if (m.text().startsWith('mouse ')) lines.push(m.text()); });
  const r = await page.locator('#screen').boundingBox();
  const cases = [
    // where on the picture (display pixels, their centres; outside it in the letterbox), buttons held,
    // what the program's mouse record says
    { px: 80, py: 100, press: false, want: [80, 100, 0] },
    { px: 319, py: 0, press: false, want: [319, 0, 0] },
    { px: 160, py: 150, press: true, want: [160, 150, 1] },
    { px: -20, py: 205, press: false, want: [0, 199, 0] },
  ];
  for (const c of cases) {
    await page.mouse.move(r.x + (c.px + 0.5) * r.width / 320, r.y + (c.py + 0.5) * r.height / 200);
    if (c.press) await page.mouse.down();
    await page.waitForTimeout(100);
    const before = lines.length;
    await page.keyboard.press('m');
    for (let i = 0; i < 50 && lines.length === before; ++i) await page.waitForTimeout(50);
    if (c.press) await page.mouse.up();
    check(lines.length > before && lines[lines.length - 1] === 'mouse ' + c.want.join(' '),
          'the pointer over display pixel ' + c.px + ', ' + c.py + ' gives ' + c.want.join(' '), lines[lines.length - 1]);
  }
  check(Math.abs(r.width * 3 - r.height * 4) <= 4 && r.x > 40, 'the picture is 4:3 and letterboxed',
        JSON.stringify(r));
});

// Held keys (the held-keys program: a marker moves while Right is down): a held arrow moves it in every
// frame, with no pause, and it stops on release; a page that loses the focus lets every key go; a gamepad's
// d-pad is the arrows, and one unplugged while held lets its keys go.
cases['held-keys'] = () => withBrowser(async (browser, base) => {
  // Recorded with held keys in the address, the page's last frame is the native program's --record.
  const script = ['--frames', '30', '--hold', 'right:5-20,up:2-9', '--press', 'left:25'];
  const program = path.join(path.dirname(streetkit), 'sdl_held_keys_program');
  if (fs.existsSync(program)) {
    const out = path.join(tempDir(), 'native.raw');
    execFileSync(program, ['--record', out, ...script]);
    const recorded = await waitEnd(await openPage(await browser.newContext(), base + 'heldkeys.html' + query(script)));
    check(recorded.status === 0, 'the recording ended with status 0', recorded.text);
    sameBytes('the page recorded with ' + script.join(' ') + ' equals the native --record', recorded.record,
              fs.readFileSync(out));
  } else {
    console.log('(no native held-keys program beside ' + streetkit + ': its recording is not compared)');
  }
  // A script the page cannot take: its line, and status 2.
  for (const bad of ['?record&hold=rigth:1-2', '?record&frames=5&press=left:6', '?record&hold=left:6-3']) {
    const end = await waitEnd(await openPage(await browser.newContext(), base + 'heldkeys.html' + bad));
    check(end.status === 2 && end.lines.length === 1 && /(hold|press)/.test(end.lines[0]),
          bad + ' ends with one line naming it and status 2', end.status + ': ' + end.lines.join(' | '));
  }

  const context = await browser.newContext({ viewport: { width: 960, height: 760 } });
  // A gamepad of the test's own behind the Gamepad API: window.testPad.buttons[i] = true presses button i.
  const page = await openPage(context, base + 'heldkeys.html', () => {
    window.testPad = { connected: false, buttons: [] };
    navigator.getGamepads = () => {
      const p = window.testPad;
      if (!p.connected) return [];
      const buttons = [];
      for (let i = 0; i < 17; i++) buttons.push({ pressed: !!p.buttons[i], value: p.buttons[i] ? 1 : 0 });
      return [{ index: 0, connected: true, axes: [0, 0, 0, 0], buttons }];
    };
  });
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  await page.waitForFunction(() => window.street && window.street.frames > 3, null, { timeout: LOAD_TIMEOUT_MS });
  const waitLine = async (prefix, from) => {
    for (let i = 0; i < 200; ++i) {
      if (lines.slice(from).some((l) => l.startsWith(prefix))) return true;
      await page.waitForTimeout(25);
    }
    return false;
  };
  const moves = (from, to) => lines.slice(from, to).filter((l) => l.startsWith('x ')).map((l) => l.split(' ').map(Number));
  const contiguous = (m) => m.every((v, i) => i === 0 || (v[1] === m[i - 1][1] + 1 && v[2] === m[i - 1][2] + 1));

  // The keyboard: held past any auto-repeat delay.
  let from = lines.length;
  const before = await page.evaluate(() => performance.now());
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(1200);
  await page.keyboard.up('ArrowRight');
  check(await waitLine('right 0', from), 'Right went down and up', lines.slice(from).join('\n'));
  const held = moves(from, lines.length);
  check(held.length >= 2 && contiguous(held), 'the marker moved in every frame while Right was held',
        JSON.stringify(held));
  const down = lines.slice(from).find((l) => l.startsWith('right 1'));
  if (down) console.log('held key: ' + (Number(down.split(' ')[2]) / 1e6 - before).toFixed(1) +
                        ' ms from the key-down to the first frame that found it down');
  await page.waitForTimeout(300);
  check(moves(from, lines.length).length === held.length, 'the marker stopped on release', lines.slice(from).join('\n'));

  // The focus goes while Right is held.
  from = lines.length;
  await page.keyboard.down('ArrowRight');
  check(await waitLine('right 1', from), 'Right went down again');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  check(await waitLine('right 0', from), 'the lost focus let Right go while it was still held');
  await page.keyboard.up('ArrowRight');

  // A gamepad: its d-pad's right, then unplugged while it is held.
  from = lines.length;
  await page.evaluate(() => { window.testPad.connected = true; window.testPad.buttons[15] = true; });
  check(await waitLine('right 1', from), "the gamepad's d-pad right is Right");
  await page.waitForTimeout(300);
  await page.evaluate(() => { window.testPad.connected = false; });
  check(await waitLine('right 0', from), 'the unplugged gamepad let Right go');
  check(contiguous(moves(from, lines.length)), 'the marker moved in every frame while the d-pad was held');
  // Start is Esc: it ends the program.
  await page.evaluate(() => { window.testPad.connected = true; window.testPad.buttons = []; window.testPad.buttons[9] = true; });
  const end = await waitEnd(page);
  check(end.status === 0, "the gamepad's Start (Esc) ended the program with status 0", 'status ' + end.status);
});

// --- real time ---------------------------------------------------------------------------------------------
// The timer: 1 193 182 / 19886 ticks a second, one animation step each.
const TIMER_HZ = 1193182 / 19886;
// Steps are sampled at every animation frame; the rate is measured over this long, after the start has
// settled (the page has compiled, the table is built, the browser's first frames are past).
const SETTLE_MS = 1000;
const MEASURE_MS = 6000;

async function realtimePage(browser, url) {
  const context = await browser.newContext({ viewport: { width: 960, height: 760 }, acceptDownloads: true });
  const page = await openPage(context, url);
  await page.waitForFunction(() => window.street && window.street.frames > 0 && window.street.samples.length > 0,
                             null, { timeout: LOAD_TIMEOUT_MS });
  return page;
}

// The samples of the measuring window: [{t, v}] taken at animation frames, t in ms.
async function measure(page) {
  const start = await page.evaluate(() => performance.now());
  await page.waitForFunction((until) => performance.now() >= until, start + SETTLE_MS + MEASURE_MS,
                             { timeout: LOAD_TIMEOUT_MS, polling: 200 });
  const samples = await page.evaluate(() => window.street.samples.slice());
  return samples.filter((s) => s.t >= start + SETTLE_MS);
}

// Least squares over all samples: steps come two at a time, so two end points alone would be off by up
// to a step's worth at either end.
function slopePerSecond(samples) {
  const n = samples.length;
  const mt = samples.reduce((a, s) => a + s.t, 0) / n, mv = samples.reduce((a, s) => a + s.v, 0) / n;
  let num = 0, den = 0;
  for (const s of samples) {
    num += (s.t - mt) * (s.v - mv);
    den += (s.t - mt) * (s.t - mt);
  }
  return (num / den) * 1000;
}

for (const program of ['streetmodes', 'streettimed']) {
  cases['realtime.' + program] = () => withBrowser(async (browser, base) => {
    const page = await realtimePage(browser, base + program + '.html');
    const samples = await measure(page);
    const span = samples.length > 1 ? samples[samples.length - 1].t - samples[0].t : 0;
    check(span >= MEASURE_MS - 1000, 'animation frames came for at least ' + ((MEASURE_MS - 1000) / 1000) + ' s', span + ' ms');
    const rate = slopePerSecond(samples);
    check(Math.abs(rate - TIMER_HZ) <= TIMER_HZ / 100, program + ' advances 60 steps a second within 1 %',
          rate.toFixed(3) + ' steps/s over ' + span.toFixed(0) + ' ms');
    console.log(program + ': ' + rate.toFixed(3) + ' steps/s over ' + span.toFixed(0) + ' ms');
  });
}

// streetsync steps once per displayed frame: every animation frame, one step, never two.
cases['realtime.streetsync'] = () => withBrowser(async (browser, base) => {
  const page = await realtimePage(browser, base + 'streetsync.html');
  const samples = await measure(page);
  const frames = samples.length - 1;
  const steps = samples[samples.length - 1].v - samples[0].v;
  let most = 0;
  for (let i = 1; i < samples.length; ++i) most = Math.max(most, samples[i].v - samples[i - 1].v);
  check(frames >= (MEASURE_MS / 1000) * 30, 'animation frames came', frames + ' frames');
  check(most === 1, 'no frame advanced more than one step', 'at most ' + most);
  check(Math.abs(steps - frames) <= frames / 100, 'one step per animation frame within 1 %',
        steps + ' steps in ' + frames + ' frames');
  console.log('streetsync: ' + steps + ' steps in ' + frames + ' animation frames');
});

// Esc ends streetmodes through its own shut-down, and the page says so with status 0. So do a typed 'q'
// (the page's text) and Page Down (0, then its scan code 81, the code of 'Q', through the shared key table).
cases['keys'] = () => withBrowser(async (browser, base) => {
  for (const key of ['Escape', 'q', 'PageDown']) {
    const page = await realtimePage(browser, base + 'streetmodes.html');
    await page.keyboard.press(key);
    const end = await waitEnd(page);
    check(end.status === 0, key + ' ended streetmodes with status 0', 'status ' + end.status);
    check(/status 0/.test(end.text), 'the page shows the status', end.text);
    await page.context().close();
  }
  // A key that streetmodes takes as the next drawing mode does not end it.
  const page = await realtimePage(browser, base + 'streetmodes.html');
  await page.keyboard.press('Space');
  await page.waitForTimeout(500);
  check(await page.evaluate(() => window.street.status) === null, 'a space does not end streetmodes');
});

// F11 and the page's button toggle full screen: the stage alone, the picture at the largest 4:3 size of
// the whole screen; the program (streettimed ends on any key) never sees F11.
cases['fullscreen'] = () => withBrowser(async (browser, base) => {
  const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
  const page = await openPage(context, base + 'streettimed.html');
  await page.waitForFunction(() => window.street && window.street.frames > 2, null, { timeout: LOAD_TIMEOUT_MS });
  const state = () => page.evaluate(() => ({
    full: document.fullscreenElement ? document.fullscreenElement.id : null,
    width: document.getElementById('screen').getBoundingClientRect().width,
    height: document.getElementById('screen').getBoundingClientRect().height,
    status: window.street.status,
  }));
  // In full screen the stage alone is shown, without the button: F11 (or the browser's Esc) leaves it.
  const steps = [
    ['F11', 'stage'], ['F11', null], ['button', 'stage'], ['F11', null],
  ];
  for (const [how, want] of steps) {
    if (how === 'F11') await page.keyboard.press('F11'); else await page.click('#fullscreen');
    await page.waitForFunction((w) => (document.fullscreenElement ? document.fullscreenElement.id : null) === w, want,
                               { timeout: 10000 }).catch(() => {});
    // The layout follows the change at the next resize event.
    await page.waitForTimeout(200);
    const got = await state();
    const fits = want ? Math.abs(got.height - 500) <= 1 : got.height < 500 - 10;
    check(got.full === want && fits && Math.abs(got.width * 3 - got.height * 4) <= 4,
          how + ' makes full screen ' + (want ? 'on' : 'off') + ', the picture 4:3 at the largest size',
          JSON.stringify(got));
  }
  check((await state()).status === null, 'streettimed still runs: F11 did not reach it');
});

// --- pictures ------------------------------------------------------------------------------------------------
// The colours of a PNG as Chromium writes its screenshots (8-bit RGB or RGBA, not interlaced).
function pngColours(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) throw new Error('unexpected PNG kind');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const prev = Buffer.alloc(stride), row = Buffer.alloc(stride);
  const colours = new Set();
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? row[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p = line[i];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const e = a + b - c, pa = Math.abs(e - a), pb = Math.abs(e - b), pc = Math.abs(e - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = p & 255;
    }
    for (let x = 0; x < width; ++x) colours.add(row.readUIntBE(x * channels, 3));
    row.copy(prev);
  }
  return { width, height, colours: colours.size };
}

// The canvas shows the street: a screenshot of it has more than 100 colours, at the picture's 4:3 shape.
cases['screenshot'] = () => withBrowser(async (browser, base) => {
  const page = await realtimePage(browser, base + 'streettimed.html');
  await page.waitForFunction(() => window.street.frames > 30, null, { timeout: LOAD_TIMEOUT_MS });
  const png = await page.locator('#screen').screenshot();
  if (process.env.STREET_WEB_SHOT) fs.writeFileSync(process.env.STREET_WEB_SHOT, png);
  const shot = pngColours(png);
  check(shot.colours > 100, 'the screenshot of the canvas has more than 100 colours', shot.colours + ' colours');
  check(Math.abs(shot.width * 3 - shot.height * 4) <= 4, 'the picture has the 4:3 shape',
        shot.width + 'x' + shot.height);

  // F12 and the page's button download the 320x200 picture as a PNG; the program sees neither.
  for (const how of ['F12', 'button']) {
    const download = page.waitForEvent('download', { timeout: LOAD_TIMEOUT_MS });
    if (how === 'F12') await page.keyboard.press('F12'); else await page.click('#screenshot');
    const file = await download;
    const saved = pngColours(fs.readFileSync(await file.path()));
    check(/^streettimed-\d{4}\.png$/.test(file.suggestedFilename()) && saved.width === 320 && saved.height === 200 &&
          saved.colours > 100, how + ' downloads the picture as a PNG',
          file.suggestedFilename() + ' ' + saved.width + 'x' + saved.height + ', ' + saved.colours + ' colours');
  }
  const after = await page.evaluate(() => window.street.status);
  check(after === null, 'streettimed (any key ends it) still runs: the screenshot key did not reach it', after);

  const firstFrame = await page.evaluate(() => window.street.firstFrameMs);
  console.log('load to first frame: ' + firstFrame.toFixed(1) + ' ms; canvas ' + shot.width + 'x' + shot.height +
              ', ' + shot.colours + ' colours');
});

// A page built elsewhere (a project of its own, against the installed package) shows what its native
// build recorded: STREET_PAGE names the page in STREET_WEB_DIR, STREET_PAGE_RECORD the record options
// (--frames 30 --hold right:5-20), STREET_PAGE_EXPECTED the native .raw. Both the page and the single file.
cases['recorded-page'] = () => withBrowser(async (browser, base) => {
  const program = process.env.STREET_PAGE;
  const args = (process.env.STREET_PAGE_RECORD || '').split(' ').filter((a) => a.length);
  const native = fs.readFileSync(process.env.STREET_PAGE_EXPECTED);
  const context = await browser.newContext();
  for (const url of [base + program + '.html', 'file://' + path.resolve(webDir, program + '-single.html')]) {
    const end = await waitEnd(await openPage(context, url + query(args)));
    check(end.status === 0, url + ' ended with status 0', 'status ' + end.status + ': ' + end.text);
    sameBytes(url + ': the recorded frame equals the native --record ' + args.join(' '), end.record, native);
  }
});

const name = process.argv[2];
if (!cases[name]) {
  console.log('usage: node page_test.mjs CASE; cases: ' + Object.keys(cases).join(' '));
  process.exit(2);
}
if (!webDir || !streetkit) {
  console.log('STREET_WEB_DIR and STREET_STREETKIT must be set');
  process.exit(2);
}
try {
  await cases[name]();
} catch (e) {
  failures++;
  console.log('FAILED: ' + (e && e.stack ? e.stack : e));
}
process.exit(failures ? 1 : 0);
