// The sysop's console in a browser: the running doors and their pages from `quendrix web`'s
// WebSocket, a door's screen drawn from its attach frames, and the sysop's keys sent back as
// PC key codes. A caller's text only ever goes in as textContent.
"use strict";

// ---- Code page 437 and the PC keyboard, as the terminal view maps them ----

// The glyphs of bytes 80h-FFh.
const CP437_HIGH =
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
  "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
const CP437_BYTE = new Map();
[...CP437_HIGH].forEach((glyph, i) => CP437_BYTE.set(glyph.codePointAt(0), 0x80 + i));
// Other code points for the same glyphs: Greek beta for sharp s, Greek mu for the micro sign.
CP437_BYTE.set(0x03b2, 0xe1);
CP437_BYTE.set(0x03bc, 0xe6);

// Scan code of each printable ASCII key, 20h-7Eh (shifted symbols share their key's code).
const PRINTABLE_SCAN = [
  0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0a, 0x0b, 0x09, 0x0d, 0x33, 0x0c, 0x34, 0x35,
  0x0b, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x27, 0x27, 0x33, 0x0d, 0x34, 0x35,
  0x03, 0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
  0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c, 0x1a, 0x2b, 0x1b, 0x07, 0x0c,
  0x29, 0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
  0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c, 0x1a, 0x2b, 0x1b, 0x29,
];
// F1-F12 plain, with Shift, with Ctrl, with Alt.
const F_PLAIN = [0x3b, 0x3c, 0x3d, 0x3e, 0x3f, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86];
const F_SHIFT = [0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x5b, 0x5c, 0x5d, 0x87, 0x88];
const F_CTRL = [0x5e, 0x5f, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8a];
const F_ALT = [0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71, 0x8b, 0x8c];
const EDIT_KEYS = {
  ArrowUp: 0x4800, ArrowDown: 0x5000, ArrowLeft: 0x4b00, ArrowRight: 0x4d00, Home: 0x4700, End: 0x4f00,
  PageUp: 0x4900, PageDown: 0x5100, Insert: 0x5200, Delete: 0x5300,
};
const ENTER = 0x1c0d;
const ESC = 0x011b;
// The sysop's away switch, as in the terminal view.
const SCROLL_LOCK = "scrolllock";

// A character as the terminal view decodes it: a key code, SCROLL_LOCK, or null to drop.
function characterKey(ch) {
  switch (ch) {
    case 0x0c: return SCROLL_LOCK;
    case 0x00: return 0x0300;  // Ctrl-@: scan 03h, ASCII 0
    case 0x08:
    case 0x7f: return 0x0e08;
    case 0x09: return 0x0f09;
    case 0x0d: return ENTER;
    case 0x0a: return 0x1c0a;
    case 0x1b: return ESC;
  }
  if (ch < 0x20) return (PRINTABLE_SCAN[ch + 0x40 - 0x20] << 8) | ch;  // Ctrl+letter
  if (ch < 0x7f) return (PRINTABLE_SCAN[ch - 0x20] << 8) | ch;
  const byte = CP437_BYTE.get(ch);
  return byte === undefined ? null : byte;  // as Alt+keypad gives it
}

// A keydown as a key code, SCROLL_LOCK, or null when it is not a key of the PC.
function keyOf(event) {
  const name = event.key;
  const f = /^F([1-9]|1[0-2])$/.exec(name);
  if (f) {
    const table = event.altKey ? F_ALT : event.ctrlKey ? F_CTRL : event.shiftKey ? F_SHIFT : F_PLAIN;
    return table[Number(f[1]) - 1] << 8;
  }
  if (Object.hasOwn(EDIT_KEYS, name)) return EDIT_KEYS[name];
  switch (name) {
    case "Enter": return event.ctrlKey ? 0x1c0a : ENTER;
    case "Backspace": return 0x0e08;
    case "Tab": return event.shiftKey ? 0x0f00 : 0x0f09;
    case "Escape": return ESC;
  }
  if ([...name].length !== 1) return null;
  const ch = name.codePointAt(0);
  // AltGr comes as Ctrl+Alt with the character it makes: that character is the key.
  const ctrl = event.ctrlKey && !event.altKey;
  const alt = event.altKey && !event.ctrlKey;
  if (ctrl) {
    const upper = ch >= 0x61 && ch <= 0x7a ? ch - 0x20 : ch;
    return upper >= 0x40 && upper <= 0x5f ? characterKey(upper - 0x40) : null;
  }
  if (alt) {
    const letter = (ch >= 0x41 && ch <= 0x5a) || (ch >= 0x61 && ch <= 0x7a);
    return letter ? PRINTABLE_SCAN[ch - 0x20] << 8 : null;
  }
  return characterKey(ch);
}

// ---- The attach messages ----

const COLUMNS = 80;
const ROWS = 25;
// A row's height in ems: the block glyphs of DejaVu Sans Mono meet from one row to the next.
const ROW_EM = 1.16;

// One attach message (type byte, u32 LE length, payload) as {type, payload}; null when broken.
function attachMessage(buffer) {
  const bytes = new Uint8Array(buffer);
  if (bytes.length < 5) return null;
  const length = new DataView(buffer).getUint32(1, true);
  if (bytes.length !== 5 + length) return null;
  return { type: String.fromCharCode(bytes[0]), payload: bytes.subarray(5) };
}

// A frame's payload: {cells: [{column, row, glyph, foreground, background, blink}], status
// (text or null), cursor ({visible, column, row} or null)}; null when it is not well formed.
function decodeFrame(payload) {
  const view = new DataView(payload.buffer, payload.byteOffset, payload.byteLength);
  let at = 0;
  const need = (n) => at + n <= payload.length;
  if (!need(2)) return null;
  const count = view.getUint16(0, true);
  at = 2;
  if (count > COLUMNS * ROWS || !need(count * 9)) return null;
  const cells = [];
  for (let i = 0; i < count; ++i, at += 9) {
    const cell = {
      column: payload[at], row: payload[at + 1], glyph: view.getUint32(at + 2, true),
      foreground: payload[at + 6], background: payload[at + 7], blink: payload[at + 8] !== 0,
    };
    if (cell.column >= COLUMNS || cell.row >= ROWS || cell.foreground > 15 || cell.background > 7 ||
        cell.glyph < 0x20 || cell.glyph > 0x10ffff || (cell.glyph >= 0x7f && cell.glyph < 0xa0)) {
      return null;
    }
    cells.push(cell);
  }
  let status = null;
  if (!need(1)) return null;
  if (payload[at++] !== 0) {
    if (!need(1) || !need(1 + payload[at])) return null;
    status = String.fromCharCode(...payload.subarray(at + 1, at + 1 + payload[at]));
    at += 1 + payload[at];
  }
  let cursor = null;
  if (!need(1)) return null;
  if (payload[at++] !== 0) {
    if (!need(3)) return null;
    cursor = { visible: payload[at] !== 0, column: payload[at + 1], row: payload[at + 2] };
    at += 3;
    if (cursor.column >= COLUMNS || cursor.row >= ROWS) return null;
  }
  return at === payload.length ? { cells, status, cursor } : null;
}

// ---- The door's screen ----

const $ = (id) => document.getElementById(id);

class Screen {
  constructor(element) {
    this.element = element;
    this.cells = [];
    for (let row = 0; row < ROWS; ++row) {
      const line = document.createElement("div");
      line.className = "row";
      for (let column = 0; column < COLUMNS; ++column) {
        const cell = document.createElement("span");
        line.append(cell);
        this.cells.push(cell);
      }
      element.append(line);
    }
    this.status = document.createElement("div");
    this.status.className = "row status";
    element.append(this.status);
    this.cursorAt = -1;
    this.clear();
  }

  clear() {
    for (const cell of this.cells) {
      cell.textContent = " ";
      cell.className = "f7 b0";
    }
    this.showStatus("");
    this.moveCursor(null);
  }

  draw(frame) {
    for (const change of frame.cells) {
      const cell = this.cells[change.row * COLUMNS + change.column];
      cell.textContent = String.fromCodePoint(change.glyph);
      cell.className = `f${change.foreground} b${change.background}${change.blink ? " blink" : ""}` +
        (cell === this.cells[this.cursorAt] ? " cursor" : "");
    }
    if (frame.status !== null) this.showStatus(frame.status);
    if (frame.cursor !== null) this.moveCursor(frame.cursor.visible ? frame.cursor : null);
  }

  showStatus(text) {
    this.status.textContent = text.padEnd(COLUMNS, " ").slice(0, COLUMNS);
    this.statusText = text;
  }

  moveCursor(cursor) {
    if (this.cursorAt >= 0) this.cells[this.cursorAt].classList.remove("cursor");
    this.cursorAt = cursor ? cursor.row * COLUMNS + cursor.column : -1;
    if (this.cursorAt >= 0) this.cells[this.cursorAt].classList.add("cursor");
  }

  // The text of a row, for whoever reads the page (and its tests).
  rowText(row) {
    return this.cells.slice(row * COLUMNS, (row + 1) * COLUMNS).map((cell) => cell.textContent).join("");
  }

  // The largest font whose 80 columns fit the width, and 26 rows the window's height.
  fit() {
    const probe = document.createElement("span");
    probe.className = "probe";
    probe.textContent = "M".repeat(COLUMNS);
    this.element.append(probe);
    const columnsEm = probe.getBoundingClientRect().width / 100;
    probe.remove();
    const around = getComputedStyle(this.element.parentElement);
    const border = this.element.offsetWidth - this.element.clientWidth;
    const width = this.element.parentElement.clientWidth - parseFloat(around.paddingLeft) -
      parseFloat(around.paddingRight) - border;
    if (width <= 0) return;  // hidden: fitted when shown
    const byWidth = width / columnsEm;
    const byHeight = Math.max(window.innerHeight - 140, 200) / (26 * ROW_EM);
    this.element.style.fontSize = `${Math.floor(Math.min(byWidth, byHeight) * 10) / 10}px`;
  }
}

// ---- Sound: the page's chirp and the bell through Web Audio, after the sysop switched it on ----

const sound = {
  context: null,
  on: localStorage.getItem("quendrix.sound") === "on",

  // Browsers start audio only from a user's gesture: the switch, or any tap once it is on.
  wake() {
    if (!this.on) return;
    if (!this.context) this.context = new (window.AudioContext || window.webkitAudioContext)();
    if (this.context.state === "suspended") this.context.resume();
  },

  tone(fromHz, toHz, seconds) {
    if (!this.on || !this.context || this.context.state !== "running") return;
    const now = this.context.currentTime;
    const oscillator = this.context.createOscillator();
    const gain = this.context.createGain();
    oscillator.type = "square";
    oscillator.frequency.setValueAtTime(fromHz, now);
    oscillator.frequency.exponentialRampToValueAtTime(toHz, now + seconds);
    gain.gain.setValueAtTime(0.06, now);
    gain.gain.setValueAtTime(0, now + seconds);
    oscillator.connect(gain).connect(this.context.destination);
    oscillator.start(now);
    oscillator.stop(now + seconds);
  },

  // The door's speaker sweeps from 10 kHz down to 1 kHz.
  chirp() { this.tone(10000, 1000, 0.3); },
  // The PC BIOS's beep.
  bell() { this.tone(896, 896, 0.15); },
};

// ---- The console ----

const state = {
  socket: null,
  retryDelay: 1000,
  retryTimer: null,
  doors: [],
  pagesSeen: new Set(),  // pid:since of every page already announced
  viewing: null,         // the pid whose screen is open
  viewable: false,       // its door still runs and this page has its console
  viewedDoor: null,      // what the list last said of it
  ended: false,
  taken: false,          // a terminal's quendrix attach has its console
  ticker: null,
  // /door/PID: that door's screen at once, and its page answered once it pages.
  wanted: null,
  answerWanted: false,
};

let screen = null;
const defaultTitle = document.title;

function send(message) {
  if (state.socket && state.socket.readyState === WebSocket.OPEN) state.socket.send(JSON.stringify(message));
}

function showConnection(text, bad) {
  const element = $("connection");
  element.textContent = text;
  element.classList.toggle("bad", bad);
}

function connect() {
  state.retryTimer = null;
  const socket = new WebSocket(`${location.protocol === "https:" ? "wss" : "ws"}://${location.host}/ws`);
  socket.binaryType = "arraybuffer";
  let opened = false;
  socket.onopen = () => {
    opened = true;
    state.retryDelay = 1000;
    showConnection("Connected", false);
    // Back on the door it showed, unless that ended or a terminal has it now.
    if (state.viewing !== null && !state.ended && !state.taken) send({ type: "view", pid: state.viewing });
  };
  socket.onmessage = (event) => {
    if (typeof event.data === "string") onText(event.data);
    else onAttachMessage(event.data);
  };
  socket.onclose = () => {
    if (state.socket !== socket) return;
    state.socket = null;
    const delay = state.retryDelay;
    state.retryDelay = Math.min(delay * 2, 30000);
    state.retryTimer = setTimeout(connect, delay);
    const again = ` Trying again in ${Math.round(delay / 1000)} s.`;
    if (opened) {
      showConnection(`The connection to the console server was lost.${again}`, true);
    } else {
      explainRefusal(again);
    }
  };
  state.socket = socket;
}

// A WebSocket that never opened: the server is gone, or no longer knows this browser.
function explainRefusal(again) {
  fetch("/", { cache: "no-store", credentials: "same-origin" })
    .then((response) => response.text())
    .then((text) => {
      if (text.includes('id="screen"')) {
        showConnection(`The console server refused the connection.${again}`, true);
      } else {
        showConnection("Not signed in: open the address with the token that quendrix web printed." + again, true);
      }
    })
    .catch(() => showConnection(`The console server does not answer.${again}`, true));
}

// Back online or back in view: try at once instead of waiting out the delay.
function retryNow() {
  if (state.retryTimer === null) return;
  clearTimeout(state.retryTimer);
  connect();
}

function onText(text) {
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    return;
  }
  switch (message.type) {
    case "doors": showDoors(message.doors || []); break;
    case "pages": showPages(message.pages || []); break;
    case "viewing": startViewing(message.pid); break;
    case "taken":
      if (message.pid === state.viewing) doorNotice("A terminal's quendrix attach took this door's console over.",
        true);
      break;
    case "ended": if (message.pid === state.viewing) doorEnded(); break;
    case "error": showConnection(`The server says: ${message.message}`, true); break;
  }
}

function onAttachMessage(buffer) {
  if (state.viewing === null) return;
  const message = attachMessage(buffer);
  if (message === null) return;
  switch (message.type) {
    case "F": {
      const frame = decodeFrame(message.payload);
      if (frame === null) return;
      screen.draw(frame);
      if (frame.status !== null) showScrollLock(/^Scroll Lock: on/.test(frame.status));
      break;
    }
    case "B": sound.bell(); break;
    case "N": doorNotice(new TextDecoder().decode(message.payload), false); break;
  }
}

// ---- Doors and their pages ----

function elapsed(since) {
  const seconds = Math.max(0, Math.floor(Date.now() / 1000) - since);
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = String(seconds % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

function stateText(door) {
  return door.state === "paging" && door.reason ? `paging: ${door.reason}` : door.state;
}

function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = text;
  row.append(td);
  return td;
}

function button(label, className, action) {
  const element = document.createElement("button");
  element.type = "button";
  element.textContent = label;
  element.className = className;
  element.addEventListener("click", action);
  return element;
}

function showDoors(doors) {
  state.doors = doors;
  const body = $("doors").tBodies[0];
  body.replaceChildren();
  for (const door of doors) {
    const row = document.createElement("tr");
    row.dataset.pid = door.pid;
    row.classList.toggle("paging", door.state === "paging");
    cell(row, String(door.node));
    cell(row, door.caller || "");
    cell(row, stateText(door));
    cell(row, elapsed(door.since)).className = "since";
    const actions = cell(row, "");
    if (door.state === "paging") actions.append(button("Answer", "answer", () => answer(door.pid)));
    actions.append(button("View", "view", () => view(door.pid)));
    body.append(row);
  }
  $("no-doors").hidden = doors.length > 0;
  announcePages(doors);
  showViewedDoor();
  tick();
}

// A door that starts paging: the banner, the chirp, the tab's title and a notification.
function announcePages(doors) {
  const paging = doors.filter((door) => door.state === "paging").sort((a, b) => b.since - a.since);
  for (const door of paging) {
    const key = `${door.pid}:${door.since}`;
    if (state.pagesSeen.has(key)) continue;
    state.pagesSeen.add(key);
    sound.chirp();
    notify(door);
  }
  const newest = paging[0];
  $("banner").hidden = !newest;
  if (newest) {
    $("banner-node").textContent = String(newest.node);
    $("banner-caller").textContent = newest.caller || "";
    $("banner-reason").textContent = newest.reason || "";
    $("banner").dataset.pid = newest.pid;
    document.title = `PAGE node ${newest.node}: ${newest.caller || ""}`;
  } else {
    document.title = defaultTitle;
  }
  if (state.answerWanted && paging.some((door) => door.pid === state.wanted)) {
    state.answerWanted = false;
    answer(state.wanted);
  }
}

function notify(door) {
  if (!("Notification" in window) || Notification.permission !== "granted") return;
  let note;
  try {
    note = new Notification(`PAGE node ${door.node}: ${door.caller || ""}`, {
      body: door.reason || "", tag: `quendrix-page-${door.pid}`,
    });
  } catch {
    return;  // Chrome on Android shows them only from a service worker; the banner and the chirp remain
  }
  note.onclick = () => {
    window.focus();
    answer(door.pid);
  };
}

const WHEN = { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" };

function showPages(pages) {
  const body = $("pages").tBodies[0];
  body.replaceChildren();
  for (const page of pages) {
    const row = document.createElement("tr");
    row.classList.toggle("missed", !page.answered);
    cell(row, new Date(page.when * 1000).toLocaleString([], WHEN)).className = "when";
    cell(row, String(page.node));
    cell(row, page.caller || "");
    cell(row, page.reason || "");
    cell(row, page.answered ? "yes" : "no");
    body.append(row);
  }
  $("no-pages").hidden = pages.length > 0;
}

// The times in their states, once a second while someone can see them.
function tick() {
  const rows = $("doors").tBodies[0].rows;
  state.doors.forEach((door, i) => {
    rows[i].querySelector(".since").textContent = elapsed(door.since);
  });
  const wanted = document.visibilityState === "visible" && state.doors.length > 0;
  if (wanted && state.ticker === null) state.ticker = setInterval(tick, 1000);
  if (!wanted && state.ticker !== null) {
    clearInterval(state.ticker);
    state.ticker = null;
  }
}

// ---- One door's screen ----

function answer(pid) {
  openDoor(pid);
  send({ type: "answer", pid });
}

function view(pid) {
  openDoor(pid);
  send({ type: "view", pid });
}

function openDoor(pid) {
  if (state.viewing !== pid) screen.clear();
  state.viewing = pid;
  state.viewable = false;
  state.ended = false;
  $("door-view").hidden = false;
  doorNotice("", false);
  showViewedDoor();
  screen.fit();
  $("screen").focus();
}

function startViewing(pid) {
  if (pid !== state.viewing) return;
  state.viewable = true;
  doorNotice("", false);
}

function showViewedDoor() {
  if (state.viewing === null) return;
  const door = state.doors.find((d) => d.pid === state.viewing);
  if (door) state.viewedDoor = door;
  const shown = state.viewedDoor && state.viewedDoor.pid === state.viewing ? state.viewedDoor : null;
  const now = state.ended ? "ended" : shown ? stateText(shown) : "";
  $("door-title").textContent = shown
    ? `Node ${shown.node}: ${shown.caller || "no caller yet"} (${now})`
    : `Door ${state.viewing}${state.ended ? " (ended)" : ""}`;
}

function doorNotice(text, canTakeBack) {
  $("door-notice").hidden = text === "";
  $("door-notice-text").textContent = text;
  $("take-back").hidden = !canTakeBack;
  state.taken = canTakeBack;
  if (canTakeBack) state.viewable = false;
}

function doorEnded() {
  state.viewable = false;
  state.ended = true;
  showViewedDoor();
  doorNotice("The door ended.", false);
}

function leave() {
  send({ type: "leave" });
  state.viewing = null;
  state.viewable = false;
  $("door-view").hidden = true;
  if (location.pathname !== "/") history.replaceState(null, "", "/");
}

function showScrollLock(on) {
  const element = $("scrolllock");
  element.textContent = `Scroll Lock (away): ${on ? "on" : "off"}`;
  element.setAttribute("aria-pressed", String(on));
}

function sendKey(code) {
  if (state.viewing === null || !state.viewable) return;
  if (code === SCROLL_LOCK) send({ type: "scrolllock" });
  else send({ type: "key", code });
}

const BUTTON_KEYS = {
  F1: 0x3b00, F2: 0x3c00, F7: 0x4100, F8: 0x4200, F10: 0x4400, Escape: ESC, Enter: ENTER, ScrollLock: SCROLL_LOCK,
};

function setUpKeys() {
  $("screen").addEventListener("keydown", (event) => {
    if (event.isComposing || event.metaKey) return;
    const code = keyOf(event);
    if (code === null) return;
    event.preventDefault();
    sendKey(code);
  });
  // A phone's keyboard types into the field; what arrives is sent key by key.
  const input = $("phone-input");
  const flush = () => {
    for (const ch of input.value) {
      const code = characterKey(ch.codePointAt(0));
      if (code !== null) sendKey(code);
    }
    input.value = "";
  };
  // A word being composed (Android's keyboards compose every word) goes when it is done.
  input.addEventListener("input", (event) => {
    if (!event.isComposing) flush();
  });
  input.addEventListener("compositionend", flush);
  input.addEventListener("keydown", (event) => {
    if (event.key === "Backspace" && input.value === "") sendKey(0x0e08);
  });
  $("phone-keys").addEventListener("submit", (event) => {
    event.preventDefault();
    sendKey(ENTER);
  });
  for (const element of document.querySelectorAll("[data-key]")) {
    // The field or the screen keeps the focus, so a phone's keyboard stays up.
    element.addEventListener("mousedown", (event) => event.preventDefault());
    element.addEventListener("click", () => sendKey(BUTTON_KEYS[element.dataset.key]));
  }
}

// ---- Start ----

function setUpSwitches() {
  const soundSwitch = $("sound");
  soundSwitch.checked = sound.on;
  soundSwitch.addEventListener("change", () => {
    sound.on = soundSwitch.checked;
    localStorage.setItem("quendrix.sound", sound.on ? "on" : "off");
    sound.wake();
  });
  for (const kind of ["pointerdown", "keydown"]) document.addEventListener(kind, () => sound.wake());

  const allow = $("notifications");
  const offerNotifications = () => {
    allow.hidden = !("Notification" in window) || Notification.permission !== "default";
  };
  offerNotifications();
  allow.addEventListener("click", () => Notification.requestPermission().then(offerNotifications));

  $("banner-answer").addEventListener("click", () => answer(Number($("banner").dataset.pid)));
  $("scrolllock").addEventListener("click", () => {
    sendKey(SCROLL_LOCK);
    $("screen").focus();
  });
  $("leave").addEventListener("click", leave);
  $("take-back").addEventListener("click", () => view(state.viewing));
}

function start() {
  screen = new Screen($("screen"));
  setUpSwitches();
  setUpKeys();
  window.addEventListener("resize", () => screen.fit());
  window.addEventListener("online", retryNow);
  document.addEventListener("visibilitychange", () => {
    tick();
    if (document.visibilityState === "visible") retryNow();
  });
  const door = /^\/door\/(\d+)\/?$/.exec(location.pathname);
  if (door) {
    state.wanted = Number(door[1]);
    state.answerWanted = true;
    openDoor(state.wanted);
  }
  connect();
}

start();
