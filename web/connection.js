// The WebSocket to `quendrix web`: opened again after each loss, slower and slower, and at once
// when the browser comes back online or the page back in view.
import { $ } from "./dom.js";

let socket = null;
let retryDelay = 1000;
let retryTimer = null;
let handlers = null;

export function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

export function showConnection(text, bad) {
  const element = $("connection");
  element.textContent = text;
  element.classList.toggle("bad", bad);
}

// Whether the page is live; when not, the whole page says so (the header's bar and greyed lists).
function showOnline(online) {
  document.body.classList.toggle("offline", !online);
}

// HANDLERS: {opened(), lost(), text(string), binary(ArrayBuffer)}.
export function connect(given = handlers) {
  handlers = given;
  retryTimer = null;
  const current = new WebSocket(`${location.protocol === "https:" ? "wss" : "ws"}://${location.host}/ws`);
  current.binaryType = "arraybuffer";
  let opened = false;
  current.onopen = () => {
    opened = true;
    retryDelay = 1000;
    showConnection("Connected", false);
    showOnline(true);
    handlers.opened();
  };
  current.onmessage = (event) => {
    if (typeof event.data === "string") handlers.text(event.data);
    else handlers.binary(event.data);
  };
  current.onclose = () => {
    if (socket !== current) return;
    socket = null;
    const delay = retryDelay;
    retryDelay = Math.min(delay * 2, 30000);
    retryTimer = setTimeout(connect, delay);
    const again = ` Reconnecting in ${Math.round(delay / 1000)} s.`;
    showOnline(false);
    if (opened) {
      showConnection(`Disconnected: the connection to the console server was lost.${again}`, true);
    } else {
      explainRefusal(again);
    }
    handlers.lost();
  };
  socket = current;
}

// A WebSocket that never opened: the server is gone, or no longer knows this browser.
function explainRefusal(again) {
  fetch("/", { cache: "no-store", credentials: "same-origin" })
    .then((response) => response.text())
    .then((text) => {
      if (text.includes('id="screen"')) {
        showConnection(`Disconnected: the console server refused the connection.${again}`, true);
      } else {
        showConnection("Not signed in: open the address with the token that quendrix web printed." + again, true);
      }
    })
    .catch(() => showConnection(`Disconnected: the console server does not answer.${again}`, true));
}

// Back online or back in view: try at once instead of waiting out the delay.
export function retryNow() {
  if (retryTimer === null) return;
  clearTimeout(retryTimer);
  connect();
}
