// The page's own elements; a caller's text only ever goes in as textContent.

export const $ = (id) => document.getElementById(id);

// A caller's text as shown: a Tab or another control character is a blank.
export function plain(text) {
  return String(text ?? "").replace(/[\u0000-\u001f\u007f]/g, " ");
}

export function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = plain(text);
  row.append(td);
  return td;
}

export function button(label, className, action) {
  const element = document.createElement("button");
  element.type = "button";
  element.textContent = label;
  element.className = className;
  element.addEventListener("click", action);
  return element;
}

const WHEN = { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" };

// A Unix time as the sysop reads it.
export function whenText(unix) {
  return new Date(unix * 1000).toLocaleString([], WHEN);
}

// A door's node as quendrix attach shows it: `-` while it waits for a caller.
export function nodeText(node) {
  return node === null || node === undefined ? "-" : String(node);
}
