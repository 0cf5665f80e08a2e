// The page's own elements; a caller's text only ever goes in as textContent.

export const $ = (id) => document.getElementById(id);

export function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = text;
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
