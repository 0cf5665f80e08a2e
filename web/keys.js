// The PC keyboard as the terminal view maps it: a keydown or a typed character as a PC key code.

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
export const ENTER = 0x1c0d;
export const ESC = 0x011b;
// The sysop's away switch, as in the terminal view.
export const SCROLL_LOCK = "scrolllock";

// A character as the terminal view decodes it: a key code, SCROLL_LOCK, or null to drop.
export function characterKey(ch) {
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
export function keyOf(event) {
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

