// The last pages, as the server keeps them.
import { $, cell } from "./dom.js";

const WHEN = { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" };

export function showPages(pages) {
  const body = $("pages").tBodies[0];
  body.replaceChildren();
  for (const page of pages) {
    const row = document.createElement("tr");
    row.classList.toggle("missed", !page.answered);
    cell(row, new Date(page.when * 1000).toLocaleString([], WHEN)).className = "when";
    cell(row, String(page.node));
    cell(row, page.caller || "");
    cell(row, page.reason || "");
    cell(row, page.answered ? "yes" : "no");
    body.append(row);
  }
  $("no-pages").hidden = pages.length > 0;
}
