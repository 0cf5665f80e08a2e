// One door's screen: opened by View or Answer, drawn from the door's attach frames, and the
// sysop's keys (the keyboard's, the phone's field and its row of keys) sent to the door.
import { sound } from "./alerts.js";
import { send } from "./connection.js";
import { $, nodeText, plain, whenText } from "./dom.js";
import { namedKey, keyMessage, typable } from "./keys.js";
import { attachMessage, decodeFrame, Screen } from "./screen.js";
import { state } from "./state.js";

let screen = null;
const SIZES = [1, 1.5, 2];
const SIZE_KEY = "quendrix.screenSize";
let size = Math.max(0, SIZES.indexOf(Number(localStorage.getItem(SIZE_KEY))));

export function stateText(door) {
  const now = door.state === "paging" && door.reason ? `paging: ${plain(door.reason)}` : door.state;
  const sysops = sysopsText(door);
  return sysops ? `${now} (${sysops})` : now;
}

// What the other sysops did at a paging or answered door: whose Answer took it (or who took it over since),
// whose reply the caller sees.
export function sysopsText(door) {
  const said = [];
  const holder = chatHolder(door);
  if (holder && door.takenOverFrom) said.push(`taken over by ${plain(holder)} from ${plain(door.takenOverFrom)}`);
  else if (holder) said.push(`answered by ${plain(holder)}`);
  if (door.reply && door.state === "paging") said.push(`${plain(door.reply.by)} replied: ${plain(door.reply.text)}`);
  return said.join("; ");
}

// The sysop whose chat the door's is, as the server decides it; "" when no browser's Answer holds one.
function chatHolder(door) {
  return door && (door.state === "paging" || door.state === "in chat") ? door.answeredBy || "" : "";
}

// Another sysop's chat: this browser watches it, its keys refused until a click takes it over.
function watchedFrom(door) {
  const holder = chatHolder(door);
  return holder !== state.name ? holder : "";
}

function showWatch(door) {
  const holder = watchedFrom(door);
  $("watch").hidden = holder === "";
  $("watch-text").textContent = `${door?.takenOverFrom ? "Taken over" : "Answered"} by ${plain(holder)}: you are watching this chat.`;
  $("take-over").textContent = `Take over from ${plain(holder)}`;
  connectionChanged();
}

function takeOver() {
  if (!state.online) refuseKeys("Not taken over: the console is disconnected (reconnecting).");
  else send({ type: "takeover", pid: state.viewing });
  $("screen").focus();
}

// A click on Answer; while the console is cut off it is refused where the keys are, never sent late.
export function answer(pid) {
  openDoor(pid);
  if (!state.online) refuseKeys("Not answered: the console is disconnected (reconnecting).");
  else send({ type: "answer", pid });
}

export function view(pid) {
  openDoor(pid);
  send({ type: "view", pid });
}

// The door's screen shown; another door's screen starts blank and waits for the server's `viewing`.
export function openDoor(pid) {
  if (state.viewing !== pid) {
    screen.clear();
    state.viewing = pid;
    state.viewable = false;
    state.ended = null;
    $("door-view").classList.remove("gone");
    doorNotice("", false);
    refuseKeys("");
    $("reply").hidden = true;  // a reply is to the door it was opened for
  }
  $("door-view").hidden = false;
  showViewedDoor();
  fitScreen();
  $("screen").focus();
}

// Back on the door it showed, unless that ended or a terminal has it now.
export function viewAgain() {
  if (state.viewing !== null && state.ended === null && !state.taken) send({ type: "view", pid: state.viewing });
}

export function startViewing(pid) {
  if (pid !== state.viewing) return;
  state.viewable = true;
  doorNotice("", false);
  refuseKeys("");
}

export function showViewedDoor() {
  if (state.viewing === null) return;
  const door = state.doors.find((d) => d.pid === state.viewing);
  if (door) state.viewedDoor = door;
  const shown = state.viewedDoor && state.viewedDoor.pid === state.viewing ? state.viewedDoor : null;
  const ended = state.ended !== null;
  const now = ended ? "ended" : shown ? stateText(shown) : "";
  $("door-title").textContent = shown
    ? `Node ${nodeText(shown.node)}: ${plain(shown.caller) || "no caller yet"} (${now})`
    : `Door ${state.viewing}${ended ? " (ended)" : ""}`;
  showViewers(shown && !ended ? shown.viewers : null);
  showWatch(shown && !ended ? shown : null);
}

// Who else has this door's screen open: the list names this browser's sysop once among them.
function showViewers(viewers) {
  const others = [...(viewers || [])];
  const self = others.indexOf(state.name);
  if (self >= 0) others.splice(self, 1);
  $("door-viewers").hidden = others.length === 0;
  $("door-viewers").textContent = `Also viewing this door: ${others.map(plain).join(", ")}`;
}

function doorNotice(text, canTakeBack) {
  $("door-notice").hidden = text === "";
  $("door-notice-text").textContent = text;
  $("take-back").hidden = !canTakeBack;
  state.taken = canTakeBack;
  if (canTakeBack) state.viewable = false;
}

// What the server refused, beside the open door's screen; false when no door is open.
export function doorRefusal(text) {
  if (state.viewing === null) return false;
  doorNotice(`The console says: ${text}`, false);
  return true;
}

export function doorTaken(pid) {
  if (pid === state.viewing) doorNotice("A terminal's quendrix attach took this door's console over.", true);
}

// The terminal let go of the door: the notice of its take-over is stale, and the screen comes back.
export function doorBack(pid) {
  if (pid !== state.viewing || !state.taken) return;
  doorNotice("", false);
  viewAgain();
}

const PAGE_END = {
  answered: "its page was answered",
  missed: "its page was missed",
  "called off": "its caller called its page off",
  none: "its caller did not page",
};

export function doorEnded(message) {
  if (message.pid !== state.viewing) return;
  state.viewable = false;
  state.ended = { when: message.when, page: message.page };
  showViewedDoor();
  const when = message.when ? ` at ${whenText(message.when)}` : "";
  const how = PAGE_END[message.page] ? `; ${PAGE_END[message.page]}` : "";
  doorNotice(`This door ended${when}${how}.`, false);
  // A door that ended before it showed anything here has no screen to keep: no black box, no keys.
  $("door-view").classList.toggle("gone", !screen.drawn);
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

// Why a key cannot reach the door now, or "" when it can.
function keysRefused() {
  if (!state.online) return "Not sent: the console is disconnected (reconnecting).";
  if (state.ended !== null) return "Not sent: this door ended.";
  if (state.taken) return "Not sent: a terminal has this door's console. Take it back first.";
  const holder = watchedFrom(state.viewedDoor?.pid === state.viewing ? state.viewedDoor : null);
  if (holder) return `Not sent: the chat is ${plain(holder)}'s. Take it over first.`;
  if (!state.viewable) return "Not sent yet: waiting for the door's console.";
  return "";
}

function refuseKeys(why) {
  $("key-refused").hidden = why === "";
  $("key-refused").textContent = why;
}

// A key message or the away switch's; false, with the reason shown beside the screen, when it went nowhere.
function sendKey(message) {
  if (state.viewing === null) return false;
  let why = keysRefused();
  const plainKey = message.type === "key" && !message.ctrl && !message.alt;
  if (why === "" && plainKey && !typable(message.key)) {
    why = `Not sent: the caller's terminal has no ${message.key}.`;
  }
  refuseKeys(why);
  if (why !== "") return false;
  send(message);
  return true;
}

const SCROLL_LOCK = { type: "scrolllock" };

// Online again or not: a refusal shown for a lost connection goes once keys go again.
export function connectionChanged() {
  if (keysRefused() === "") refuseKeys("");
}

function fitScreen() {
  $("screen-size").textContent = `Text: ${SIZES[size] === 1 ? "fit" : `${SIZES[size]}×`}`;
  screen.fit(SIZES[size]);
}

function setUpKeys() {
  $("screen").addEventListener("keydown", (event) => {
    if (event.isComposing || event.metaKey) return;
    const message = keyMessage(event);
    if (message === null) return;
    event.preventDefault();
    sendKey(message);
  });
  // A phone's keyboard types into the field; what arrives is sent key by key.
  const input = $("phone-input");
  // What could not be sent stays in the field.
  const flush = () => {
    const typed = [...input.value];
    let sent = 0;
    for (const ch of typed) {
      if (!sendKey(namedKey(ch))) break;
      ++sent;
    }
    input.value = typed.slice(sent).join("");
  };
  // A word being composed (Android's keyboards compose every word) goes when it is done.
  input.addEventListener("input", (event) => {
    if (!event.isComposing) flush();
  });
  input.addEventListener("compositionend", flush);
  input.addEventListener("keydown", (event) => {
    if (event.key === "Backspace" && input.value === "") sendKey(keyMessage(event));
  });
  $("phone-keys").addEventListener("submit", (event) => {
    event.preventDefault();
    sendKey(namedKey("Enter"));
  });
  for (const element of document.querySelectorAll("[data-key]")) {
    // The field or the screen keeps the focus, so a phone's keyboard stays up.
    element.addEventListener("mousedown", (event) => event.preventDefault());
    const key = element.dataset.key;
    element.addEventListener("click", () => sendKey(key === "ScrollLock" ? SCROLL_LOCK : namedKey(key)));
  }
}

export function setUpDoorView() {
  screen = new Screen($("screen"));
  setUpKeys();
  window.addEventListener("resize", fitScreen);
  // The page's own scroll bar coming or going changes the width without a resize of the window.
  let boxWidth = 0;
  new ResizeObserver(([box]) => {
    if (box.contentRect.width === boxWidth) return;
    boxWidth = box.contentRect.width;
    fitScreen();
  }).observe($("screen-box"));
  $("screen-size").addEventListener("click", () => {
    size = (size + 1) % SIZES.length;
    localStorage.setItem(SIZE_KEY, String(SIZES[size]));
    fitScreen();
  });
  $("scrolllock").addEventListener("click", () => {
    sendKey(SCROLL_LOCK);
    $("screen").focus();
  });
  $("leave").addEventListener("click", leave);
  $("take-back").addEventListener("click", () => view(state.viewing));
  $("take-over").addEventListener("click", takeOver);
}
