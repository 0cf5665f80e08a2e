// One door's screen: opened by View or Answer, drawn from the door's attach frames, and the
// sysop's keys (the keyboard's, the phone's field and its row of keys) sent to the door.
import { sound } from "./alerts.js";
import { send } from "./connection.js";
import { $ } from "./dom.js";
import { characterKey, keyOf, ENTER, ESC, SCROLL_LOCK } from "./keys.js";
import { attachMessage, decodeFrame, Screen } from "./screen.js";
import { state } from "./state.js";

let screen = null;

export function stateText(door) {
  return door.state === "paging" && door.reason ? `paging: ${door.reason}` : door.state;
}

export function answer(pid) {
  openDoor(pid);
  send({ type: "answer", pid });
}

export function view(pid) {
  openDoor(pid);
  send({ type: "view", pid });
}

export function openDoor(pid) {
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

// Back on the door it showed, unless that ended or a terminal has it now.
export function viewAgain() {
  if (state.viewing !== null && !state.ended && !state.taken) send({ type: "view", pid: state.viewing });
}

export function startViewing(pid) {
  if (pid !== state.viewing) return;
  state.viewable = true;
  doorNotice("", false);
}

export function showViewedDoor() {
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

export function doorTaken(pid) {
  if (pid === state.viewing) doorNotice("A terminal's quendrix attach took this door's console over.", true);
}

export function doorEnded(pid) {
  if (pid !== state.viewing) return;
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

export function onAttachMessage(buffer) {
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

export function setUpDoorView() {
  screen = new Screen($("screen"));
  setUpKeys();
  window.addEventListener("resize", () => screen.fit());
  $("scrolllock").addEventListener("click", () => {
    sendKey(SCROLL_LOCK);
    $("screen").focus();
  });
  $("leave").addEventListener("click", leave);
  $("take-back").addEventListener("click", () => view(state.viewing));
}
