// The door's attach messages and its 80 x 25 screen (and status row) drawn in cells.


const COLUMNS = 80;
const ROWS = 25;
// A row's height in ems: the block glyphs of DejaVu Sans Mono meet from one row to the next.
const ROW_EM = 1.16;
const PHONE_SIDEWAYS = matchMedia("(orientation: landscape) and (max-height: 600px)");

// One attach message (type byte, u32 LE length, payload) as {type, payload}; null when broken.
export function attachMessage(buffer) {
  const bytes = new Uint8Array(buffer);
  if (bytes.length < 5) return null;
  const length = new DataView(buffer).getUint32(1, true);
  if (bytes.length !== 5 + length) return null;
  return { type: String.fromCharCode(bytes[0]), payload: bytes.subarray(5) };
}

// A frame's payload: {cells: [{column, row, glyph, foreground, background, blink}], status
// (text or null), cursor ({visible, column, row} or null)}; null when it is not well formed.
export function decodeFrame(payload) {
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
    const text = payload.subarray(at + 1, at + 1 + payload[at]);
    if (text.some((byte) => byte < 0x20 || byte > 0x7e)) return null;  // the status row is plain ASCII
    status = String.fromCharCode(...text);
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

export class Screen {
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
    this.drawn = false;  // nothing of the door shown yet
    for (const cell of this.cells) {
      cell.textContent = " ";
      cell.className = "f7 b0";
    }
    this.showStatus("");
    this.moveCursor(null);
  }

  draw(frame) {
    this.drawn = true;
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

  // The largest font whose 80 columns fit the width, and 26 rows the window's height (a phone held
  // sideways fills the width instead), times SCALE: an enlarged screen scrolls in its box.
  fit(scale = 1) {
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
    const fitted = PHONE_SIDEWAYS.matches ? byWidth : Math.min(byWidth, byHeight);
    this.element.style.fontSize = `${Math.floor(fitted * scale * 10) / 10}px`;
  }
}

