// The sysop's keys as the server wants them: the DOM's key name and its modifiers. The server maps
// them to the PC's key codes with the terminal view's own table; the page only refuses, visibly,
// a character that the caller's code page cannot show.
import { CP437 } from "/cp437.js";

const TYPABLE = new Set(CP437.slice(0x20));

// Keys that are only a part of another key, or that no PC has: nothing to send.
const NOT_KEYS = new Set([
  "Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "CapsLock", "NumLock", "Fn", "FnLock", "Hyper", "Super",
  "Symbol", "SymbolLock", "Dead", "Process", "Compose", "Unidentified",
]);

// A keydown as a key message, or null when it is no key to send.
export function keyMessage(event) {
  if (NOT_KEYS.has(event.key)) return null;
  return {
    type: "key", key: event.key, shift: Boolean(event.shiftKey), ctrl: Boolean(event.ctrlKey),
    alt: Boolean(event.altKey),
  };
}

// A key by its DOM name with no modifier: a character typed into the phone's field, or a key of its row.
export function namedKey(name) {
  return { type: "key", key: name, shift: false, ctrl: false, alt: false };
}

// Whether the caller's terminal can show a typed character; keys with a name (Enter, F7) always go.
export function typable(key) {
  return [...key].length !== 1 || TYPABLE.has(key);
}
