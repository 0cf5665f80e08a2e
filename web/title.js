// The tab's title: the pages ringing now, and the unanswered ones the sysop has not seen yet.
import { nodeText, plain } from "./dom.js";
import { state } from "./state.js";

const defaultTitle = document.title;

export function showTitle() {
  const [first, ...others] = state.ringing;
  let title = defaultTitle;
  if (first) {
    title = `PAGE node ${nodeText(first.node)}: ${plain(first.caller)}`;
    if (others.length > 0) title += ` (+${others.length} more)`;
  }
  if (state.unseenMissed > 0) title = `(${state.unseenMissed} unanswered) ${title}`;
  document.title = title;
}
