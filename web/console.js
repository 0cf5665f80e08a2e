// The sysop's console in a browser: the running doors and their pages from `quendrix web`'s
// WebSocket, a door's screen drawn from its attach frames, and the sysop's keys sent back by
// name. A caller's text only ever goes in as textContent.
import { sound } from "./alerts.js";
import { connect, retryNow, send, showConnection } from "./connection.js";
import { $ } from "./dom.js";
import {
  connectionChanged, doorBack, doorEnded, doorRefusal, doorTaken, onAttachMessage, openDoor, setUpDoorView,
  startViewing, viewAgain,
} from "./door-view.js";
import { showDoors, tick } from "./doors.js";
import { pagesSeen, showPages } from "./pages.js";
import { setUpReply, showReadyReplies } from "./reply.js";
import { state } from "./state.js";

// The door of an alert's link opened before this browser was paired: shown once it is.
const LINKED_DOOR = "quendrix.linkedDoor";

function onText(message) {
  switch (message.type) {
    case "doors": showDoors(message.doors || []); break;
    case "pages": showPages(message.pages || []); break;
    case "viewing": startViewing(message.pid); break;
    case "taken": doorTaken(message.pid); break;
    case "back": doorBack(message.pid); break;
    case "ended": doorEnded(message); break;
    case "error": serverSays(String(message.message ?? "")); break;
  }
}

function serverSays(text) {
  if (!doorRefusal(text)) showConnection(`The console says: ${text}`, true);
}

function setUpSwitches() {
  const soundSwitch = $("sound");
  soundSwitch.checked = sound.on;
  soundSwitch.addEventListener("change", () => {
    sound.on = soundSwitch.checked;
    localStorage.setItem("quendrix.sound", sound.on ? "on" : "off");
    sound.wake();
  });
  for (const kind of ["pointerdown", "keydown"]) {
    document.addEventListener(kind, () => {
      sound.wake();
      pagesSeen();
    });
  }

  const allow = $("notifications");
  const offerNotifications = () => {
    allow.hidden = !("Notification" in window) || Notification.permission !== "default";
  };
  offerNotifications();
  allow.addEventListener("click", () => Notification.requestPermission().then(offerNotifications));
}

// Signed in on an open socket, or not: the timers, the keys and the door's screen follow.
function online(yes) {
  state.online = yes;
  tick();
  connectionChanged();
}

function signedIn(name, paired, replies) {
  state.name = name;
  showReadyReplies(replies);
  $("signed-in").textContent = `Signed in as ${name}`;
  $("signed-in").hidden = false;
  $("sign-in").hidden = true;
  $("door-view").hidden = state.viewing === null;
  const linked = Number(sessionStorage.getItem(LINKED_DOOR));
  sessionStorage.removeItem(LINKED_DOOR);
  if (paired && linked > 0 && state.viewing === null) {
    history.replaceState(null, "", `/door/${linked}`);
    openDoor(linked);
  }
  online(true);
  if (!answerByCode()) viewAgain();
}

// The alert link's answer, sent once; false when there is none to send.
function answerByCode() {
  if (state.answerCode === null || state.viewing === null) return false;
  send({ type: "answer", pid: state.viewing, code: state.answerCode });
  state.answerCode = null;
  return true;
}

function signIn(why) {
  $("sign-in-why").textContent = why;
  $("sign-in").hidden = false;
  $("signed-in").hidden = true;
  $("door-view").hidden = true;  // nothing of a door shows before this browser is paired
  if (state.viewing !== null) {
    sessionStorage.setItem(LINKED_DOOR, String(state.viewing));
    $("sign-in-door").hidden = false;
  }
}

// The address's fragment holds a pairing or an answer code: read once, then gone from the address bar.
function readAddress() {
  const hash = location.hash.slice(1);
  const door = /^\/door\/(\d+)\/?$/.exec(location.pathname);
  let pairCode = null;
  if (location.pathname === "/pair" && hash) pairCode = hash;
  if (door) {
    openDoor(Number(door[1]));
    const answer = /^answer=(.+)$/.exec(hash);
    if (answer) state.answerCode = answer[1];
  }
  if (hash || location.pathname === "/pair") {
    history.replaceState(null, "", location.pathname === "/pair" ? "/" : location.pathname);
  }
  return pairCode;
}

setUpDoorView();
setUpReply();
setUpSwitches();
window.addEventListener("online", retryNow);
document.addEventListener("visibilitychange", () => {
  tick();
  if (document.visibilityState === "visible") retryNow();
});
// An alert's link opened on the door this page shows already changes only the fragment.
window.addEventListener("hashchange", () => {
  readAddress();
  if (state.online) answerByCode();
});
connect({ signedIn, signIn, lost: () => online(false), text: onText, binary: onAttachMessage }, readAddress());
