// What the console's parts share: the doors as the server last listed them, and the door whose
// screen is open.

export const state = {
  online: false,         // signed in on an open WebSocket
  name: null,            // who this browser is signed in as
  doors: [],
  ringing: [],           // the doors paging now, oldest page first
  unseenMissed: 0,       // pages that nobody answered, since the sysop last looked
  pagesSeen: new Set(),  // pid:since of every page already announced
  viewing: null,         // the pid whose screen is open
  viewable: false,       // its door still runs and this page has its console
  viewedDoor: null,      // what the list last said of it
  ended: null,           // {when, page} once the viewed door ended
  taken: false,          // a terminal's quendrix attach has its console
  answerCode: null,      // an alert link's single-use code for the viewed door's page
};
