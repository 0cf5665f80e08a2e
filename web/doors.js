// The running doors: their list with its ticking times, and the banner of a page.
import { notify, sound } from "./alerts.js";
import { $, button, cell } from "./dom.js";
import { answer, showViewedDoor, stateText, view } from "./door-view.js";
import { state } from "./state.js";

const defaultTitle = document.title;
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
    notify(door, () => answer(door.pid));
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

// The times in their states, once a second while someone can see them.
export function tick() {
  const rows = $("doors").tBodies[0].rows;
  state.doors.forEach((door, i) => {
    rows[i].querySelector(".since").textContent = elapsed(door.since);
  });
  const wanted = document.visibilityState === "visible" && state.doors.length > 0;
  if (wanted && ticker === null) ticker = setInterval(tick, 1000);
  if (!wanted && ticker !== null) {
    clearInterval(ticker);
    ticker = null;
  }
}
