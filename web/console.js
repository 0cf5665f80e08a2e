// The sysop's console in a browser: the running doors and their pages from `quendrix web`'s
// WebSocket, a door's screen drawn from its attach frames, and the sysop's keys sent back as
// PC key codes. A caller's text only ever goes in as textContent.
import { sound } from "./alerts.js";
import { connect, retryNow, showConnection } from "./connection.js";
import { $ } from "./dom.js";
import {
  connectionChanged, doorBack, doorEnded, doorTaken, onAttachMessage, openDoor, setUpDoorView, startViewing,
  viewAgain,
} from "./door-view.js";
import { showDoors, tick } from "./doors.js";
import { pagesSeen, showPages } from "./pages.js";
import { state } from "./state.js";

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
    case "taken": doorTaken(message.pid); break;
    case "back": doorBack(message.pid); break;
    case "ended": doorEnded(message); break;
    case "error": showConnection(`The server says: ${message.message}`, true); break;
  }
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
  if (yes) viewAgain();
}

setUpDoorView();
setUpSwitches();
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
connect({ opened: () => online(true), lost: () => online(false), text: onText, binary: onAttachMessage });
