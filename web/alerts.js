// The page's chirp and the bell through Web Audio (after the sysop switched it on), and
// the browser's notifications.


export const sound = {
  context: null,
  on: localStorage.getItem("quendrix.sound") === "on",

  // Browsers start audio only from a user's gesture: the switch, or any tap once it is on.
  wake() {
    if (!this.on) return;
    if (!this.context) this.context = new (window.AudioContext || window.webkitAudioContext)();
    if (this.context.state === "suspended") this.context.resume();
  },

  tone(fromHz, toHz, seconds) {
    if (!this.on || !this.context || this.context.state !== "running") return;
    const now = this.context.currentTime;
    const oscillator = this.context.createOscillator();
    const gain = this.context.createGain();
    oscillator.type = "square";
    oscillator.frequency.setValueAtTime(fromHz, now);
    oscillator.frequency.exponentialRampToValueAtTime(toHz, now + seconds);
    gain.gain.setValueAtTime(0.06, now);
    gain.gain.setValueAtTime(0, now + seconds);
    oscillator.connect(gain).connect(this.context.destination);
    oscillator.start(now);
    oscillator.stop(now + seconds);
  },

  // The door's speaker sweeps from 10 kHz down to 1 kHz.
  chirp() { this.tone(10000, 1000, 0.3); },
  // The PC BIOS's beep.
  bell() { this.tone(896, 896, 0.15); },
};


// A notification of DOOR's page, when the sysop allowed them; a click on it calls CLICKED.
export function notify(door, clicked) {
  if (!("Notification" in window) || Notification.permission !== "granted") return;
  let note;
  try {
    note = new Notification(`PAGE node ${door.node}: ${door.caller || ""}`, {
      body: door.reason || "", tag: `quendrix-page-${door.pid}`,
    });
  } catch {
    return;  // Chrome on Android shows them only from a service worker; the banner and the chirp remain
  }
  note.onclick = () => {
    window.focus();
    clicked();
  };
}
