// The last pages, as the server keeps them, and which of the unanswered ones the sysop has not
// seen yet (kept in this browser, so a reload does not forget them).
import { send } from "./connection.js";
import { $, button, cell, nodeText, plain, whenText } from "./dom.js";
import { state } from "./state.js";
import { showTitle } from "./title.js";

const SEEN_UNTIL = "quendrix.pagesSeenUntil";
const OUTCOME = { answered: "answered", missed: "missed", "called off": "called off by the caller", ringing: "ringing" };
let pages = [];

const unanswered = (page) => page.outcome === "missed" || page.outcome === "called off";
const seenUntil = () => Number(localStorage.getItem(SEEN_UNTIL) || 0);

export function showPages(given) {
  pages = given;
  const until = seenUntil();
  const body = $("pages").tBodies[0];
  body.replaceChildren();
  for (const page of pages) {
    const row = document.createElement("tr");
    row.className = String(page.outcome || "").replace(" ", "-");
    row.classList.toggle("unseen", unanswered(page) && page.when > until);
    cell(row, whenText(page.when)).className = "when";
    cell(row, nodeText(page.node));
    cell(row, page.caller || "").className = "caller";
    const reason = cell(row, page.reason || "");
    if (page.message) reason.append(messageOf(page));
    row.classList.toggle("message-unread", Boolean(page.message) && !page.messageRead);
    const answeredBy = page.answeredBy && page.outcome !== "missed" && page.outcome !== "called off";
    cell(row, answeredBy ? `answered by ${plain(page.answeredBy)}` : OUTCOME[page.outcome] || page.outcome || "")
      .className = "outcome";
    body.append(row);
  }
  $("no-pages").hidden = pages.length > 0;
  state.unseenMissed = pages.filter((page) => unanswered(page) && page.when > until).length;
  showTitle();
}

// The caller's message under the page's reason, each line as the caller typed it; marked until read.
function messageOf(page) {
  const message = document.createElement("blockquote");
  message.className = "message";
  for (const line of String(page.message).split("\n")) {
    const text = document.createElement("span");
    text.textContent = plain(line);
    message.append(text);
  }
  if (!page.messageRead) {
    message.append(button("Mark read", "read", () => send({ type: "read", pid: page.pid, when: page.when })));
  }
  return message;
}

// The sysop touched or typed on the page: every page listed now has been seen.
export function pagesSeen() {
  if (state.unseenMissed === 0) return;
  localStorage.setItem(SEEN_UNTIL, String(Math.max(seenUntil(), ...pages.map((page) => page.when))));
  showPages(pages);
}
