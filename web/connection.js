// The WebSocket to `quendrix web`, signed in by its first message: this browser's session, or the
// single-use code of a pairing address (`/pair#CODE`). A lost socket is opened again within a few
// seconds, so a browser that was signed in is back soon after the console's return.
import { $ } from "./dom.js";

const SESSION = "quendrix.session";
const RETRY_MS = 1000;
const RETRY_MAX_MS = 4000;         // back within 5 s of the console's return
const NOT_SIGNED_IN_RETRY_MS = 30000;

let socket = null;
let retryDelay = RETRY_MS;
let retryTimer = null;
let handlers = null;
let pairCode = null;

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

// HANDLERS: {signedIn(name, paired, replies), signIn(why), lost(), text(message), binary(ArrayBuffer)};
// CODE: a pairing address's code, used once.
export function connect(given, code = null) {
  handlers = given;
  pairCode = code;
  open();
}

function open() {
  retryTimer = null;
  const current = new WebSocket(`${location.protocol === "https:" ? "wss" : "ws"}://${location.host}/ws`);
  current.binaryType = "arraybuffer";
  let signedIn = false;
  let refused = false;
  current.onopen = () => {
    if (pairCode !== null) current.send(JSON.stringify({ type: "pair", code: pairCode }));
    else current.send(JSON.stringify({ type: "hello", session: localStorage.getItem(SESSION) || "" }));
  };
  current.onmessage = (event) => {
    if (typeof event.data !== "string") {
      if (signedIn) handlers.binary(event.data);
      return;
    }
    let message;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    if (message.type === "signedin") {
      const paired = pairCode !== null;
      pairCode = null;
      signedIn = true;
      retryDelay = RETRY_MS;
      localStorage.setItem(SESSION, message.session);
      showConnection("Connected", false);
      showOnline(true);
      handlers.signedIn(String(message.name ?? ""), paired, message.replies);
    } else if (message.type === "signin") {
      pairCode = null;  // used or wrong: it opens nothing again
      refused = true;
      handlers.signIn(String(message.why ?? ""));
    } else if (signedIn) {
      handlers.text(message);
    }
  };
  current.onclose = () => {
    if (socket !== current) return;
    socket = null;
    const delay = refused ? NOT_SIGNED_IN_RETRY_MS : retryDelay;
    retryDelay = Math.min(retryDelay * 2, RETRY_MAX_MS);
    retryTimer = setTimeout(open, delay);
    const again = ` Reconnecting in ${Math.round(delay / 1000)} s.`;
    showOnline(false);
    if (refused) showConnection(`Not signed in: pair this browser.${again}`, true);
    else if (signedIn) showConnection(`Disconnected: the connection to the console server was lost.${again}`, true);
    else showConnection(`Disconnected: the console server does not answer.${again}`, true);
    handlers.lost();
  };
  socket = current;
}

// Back online or back in view: try at once instead of waiting out the delay.
export function retryNow() {
  if (retryTimer === null) return;
  clearTimeout(retryTimer);
  open();
}
