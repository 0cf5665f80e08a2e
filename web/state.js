// What the console's parts share: the doors as the server last listed them, and the door whose
// screen is open.

export const state = {
  doors: [],
  pagesSeen: new Set(),  // pid:since of every page already announced
  viewing: null,         // the pid whose screen is open
  viewable: false,       // its door still runs and this page has its console
  viewedDoor: null,      // what the list last said of it
  ended: false,
  taken: false,          // a terminal's quendrix attach has its console
  // /door/PID: that door's screen at once, and its page answered once it pages.
  wanted: null,
  answerWanted: false,
};
