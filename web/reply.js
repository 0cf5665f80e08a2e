// The sysop's word to a paging caller short of the chat: a field with the cursor in it and the
// ready replies the server offers; Enter sends it, Escape puts it away.
import { send } from "./connection.js";
import { $, button } from "./dom.js";
import { view } from "./door-view.js";
import { state } from "./state.js";

export function showReadyReplies(replies) {
  const field = $("reply-input");
  $("ready-replies").replaceChildren(...(Array.isArray(replies) ? replies : []).map((text) => {
    const ready = button(String(text), "ready-reply", () => {
      field.value = String(text);
      field.focus();
    });
    ready.addEventListener("mousedown", (event) => event.preventDefault());  // a phone's keyboard stays up
    return ready;
  }));
}

// A click on Reply: the door's screen, which shows the reply once the door has it, and the field.
export function reply(pid) {
  view(pid);
  $("reply").hidden = false;
  $("reply-status").textContent = "";
  $("reply-input").focus();
}

export function putReplyAway() {
  $("reply").hidden = true;
  $("reply-input").value = "";
}

function sendReply(event) {
  event.preventDefault();
  const text = $("reply-input").value.trim();
  if (text === "" || state.viewing === null) return;
  if (!state.online) {
    $("reply-status").textContent = "Not sent: the console is disconnected (reconnecting).";
    return;
  }
  send({ type: "reply", pid: state.viewing, text });
  putReplyAway();
  $("screen").focus();
}

export function setUpReply() {
  $("reply").addEventListener("submit", sendReply);
  $("reply-input").addEventListener("keydown", (event) => {
    if (event.key === "Escape") putReplyAway();
  });
  $("reply-cancel").addEventListener("click", putReplyAway);
}
