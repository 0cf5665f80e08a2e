// The running doors: their list with its ticking times, and the banner of every page.
import { notify, sound } from "./alerts.js";
import { $, button, cell, nodeText, plain } from "./dom.js";
import { answer, showViewedDoor, stateText, sysopsText, view } from "./door-view.js";
import { reply } from "./reply.js";
import { state } from "./state.js";
import { showTitle } from "./title.js";

let ticker = null;

function elapsed(since) {
  const seconds = Math.max(0, Math.floor(Date.now() / 1000) - since);
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = String(seconds % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

export function showDoors(doors) {
  state.doors = doors;
  const body = $("doors").tBodies[0];
  body.replaceChildren();
  for (const door of doors) {
    const row = document.createElement("tr");
    row.dataset.pid = door.pid;
    row.classList.toggle("paging", door.state === "paging");
    // The line tells apart the doors that wait for a caller.
    const node = cell(row, nodeText(door.node));
    if (door.line) {
      const line = document.createElement("span");
      line.className = "line";
      line.textContent = plain(door.line);
      node.append(line);
    }
    cell(row, door.caller || "").className = "caller";
    cell(row, stateText(door));
    cell(row, elapsed(door.since)).className = "since";
    const actions = cell(row, "");
    if (door.state === "paging") {
      actions.append(button("Answer", "answer", () => answer(door.pid)), button("Reply", "reply", () => reply(door.pid)));
    }
    actions.append(button("View", "view", () => view(door.pid)));
    body.append(row);
  }
  $("no-doors").hidden = doors.length > 0;
  announcePages(doors);
  showViewedDoor();
  tick();
}

// A door that starts paging: the chirp and a notification; every paging door in the banner, oldest first.
function announcePages(doors) {
  state.ringing = doors.filter((door) => door.state === "paging").sort((a, b) => a.since - b.since);
  for (const door of state.ringing) {
    const key = `${door.pid}:${door.since}`;
    if (state.pagesSeen.has(key)) continue;
    state.pagesSeen.add(key);
    sound.chirp();
    notify(door, () => answer(door.pid));
  }
  $("banner-pages").replaceChildren(...state.ringing.map(bannerEntry));
  $("banner").hidden = state.ringing.length === 0;
  showTitle();
}

function bannerEntry(door) {
  const entry = document.createElement("li");
  entry.dataset.pid = door.pid;
  const text = document.createElement("span");
  text.className = "banner-text";
  const node = document.createElement("b");
  node.textContent = nodeText(door.node);
  const caller = document.createElement("b");
  caller.textContent = plain(door.caller);
  const reason = document.createElement("q");
  reason.textContent = plain(door.reason);
  text.append("PAGE node ", node, ": ", caller, " wants to chat: ", reason);
  const sysops = sysopsText(door);
  if (sysops) {
    const note = document.createElement("span");
    note.className = "banner-sysops";
    note.textContent = sysops;
    text.append(" ", note);
  }
  entry.append(text, button("Answer", "answer", () => answer(door.pid)), button("Reply", "reply", () => reply(door.pid)));
  return entry;
}

// The times in their states, once a second while someone can see them and they are live.
export function tick() {
  const rows = $("doors").tBodies[0].rows;
  if (state.online) {
    state.doors.forEach((door, i) => {
      rows[i].querySelector(".since").textContent = elapsed(door.since);
    });
  }
  const wanted = document.visibilityState === "visible" && state.online && state.doors.length > 0;
  if (wanted && ticker === null) ticker = setInterval(tick, 1000);
  if (!wanted && ticker !== null) {
    clearInterval(ticker);
    ticker = null;
  }
}
