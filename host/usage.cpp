// The help text: the door's own options, the Linux settings, the files, the sysop's keys,
// the chat's commands.
#include "host/usage.h"

namespace host {
namespace {

constexpr std::string_view USAGE = R"(Usage: quendrix [/OPTION ...]
       quendrix attach [SOCKET]     the sysop's view of a running door, on this terminal
       quendrix attach --list       every running door of yours: node, state, caller
       quendrix web [--listen ADDRESS:PORT] [--cert FILE --key FILE] [--web-root DIR]
                                    the sysop's console in a browser or on a phone
       quendrix web --pair [NAME]   a single-use address (and QR code) to pair a browser
       quendrix web --sysops        the paired browsers: name, when paired, last seen
       quendrix web --unpair NAME   end that sysop's browsers' sessions at once
       quendrix web --new-token     a new access token: every browser pairs again
       quendrix -h | --help         this text
       quendrix --version
)";

constexpr std::string_view DETAILS = R"(
QUENDRIx is a chat door. A BBS starts it for one caller in its door directory (the
current directory); it asks the caller why they want the sysop, pages the sysop, and
opens a split-screen chat between them. It ends by handing the caller back to the BBS.

Door options (as the BBS passes them; either case; later ones win):
  /Bn      open the port at n bit/s whatever the drop file says (0: the drop file's)
  /Cn      serial port n (1-4) when the drop file gives none
  /E       accepted, no effect
  /L       local logon: no drop file, no caller; the sysop types the caller's name
  /Mxx     read QUENDRIXxx.CTL instead of QUENDRIX.CTL (two characters)
  /Nn      node number n (the status line; DORINFOn.DEF)
  /Pdir    the directory that holds the drop file
  /R       in local mode, assume a RIP terminal
  /V       the sysop's screen stays blank for the whole run
  /W       a network is present: give time slices away through the DOS multiplex
The control file's COMPORT and LOCKBAUD win over /C and /B; /L wins over BBSTYPE.

Linux settings (environment):
  QUENDRIX_COM1 .. QUENDRIX_COM4   the line behind COM1 .. COM4; unset: no device there
      stdio              the caller on stdin/stdout, as the BBS left them
      fd:N               an inherited socket or tty
      listen:HOST:PORT   wait for one telnet caller when the door opens the port
      connect:HOST:PORT  call out
      serial:/dev/ttyS0  a real serial port (speed and frame, DTR/RTS, DCD/CTS)
      pty                a new pty; its name is printed on stderr when the door
                         opens the port, and the door waits for a program there
    options after a comma: telnet or raw (telnet is the default for listen, raw for
    the others), utf8 (CP437 to and from UTF-8, for a caller whose terminal is not
    CP437), cp437, auto (find out UTF-8 or CP437 when the line opens; the default
    for listen, cp437 for the others), del (keep the caller's DEL; by default it
    reaches the door as Backspace), keys (keep the terminal's escape sequences for
    cursor, editing and function keys; by default they reach the door as nothing,
    and a lone Esc as Esc), stall:SECONDS (a write to the caller that makes no
    progress this long is a lost carrier; 60; the hot keys and the time limit act
    meanwhile, and at the end a caller who takes nothing for 2 s is let go), paced
    (send at the programmed speed)
  QUENDRIX_CONSOLE   the sysop's view: socket (a Unix socket in
                     $XDG_RUNTIME_DIR/quendrix/, else /tmp/quendrix-USER/, for
                     quendrix attach; when that is another user's, in
                     ~/.local/state/quendrix/, else a private
                     /tmp/quendrix-USER.XXXXXX, said on stderr), socket:PATH, tty
                     (the controlling terminal, /dev/tty, with the socket beside it
                     showing the same screen), tty:PATH (another terminal, with the
                     socket), or none.  Default: tty when there is a controlling
                     terminal that no line uses and the door is not in the
                     background (quendrix &), else socket: quendrix attach reaches
                     every door, whatever terminal a BBS put behind it; a terminal
                     that nobody reads holds nothing up.  With none, a local call
                     (/L, or BBSTYPE or the drop file says local) ends at once with
                     exit code 1: no console, nobody to type its keys
  QUENDRIX_PAGE_ALERT  a program run when a caller pages, with the node, the
                     caller's name and the reason as its arguments and
                     QUENDRIX_EVENT=page (not waited for); run again with
                     QUENDRIX_EVENT=message and the message's lines, joined by
                     newlines, as a fourth argument when the caller leaves one;
                     ready ones (ntfy, mail, desktop, MQTT, webhook) are in
                     share/quendrix/examples/alerts
  QUENDRIX_UNANSWERED  when nobody answers the page (or the sysop declines it):
                     tell (the caller is told so in one line) or message (and may
                     leave the sysop up to 5 lines, appended to MESSAGES.TXT in the
                     door directory and handed to the page alert).  Unset: the
                     page's end is shown to the sysop alone
  QUENDRIX_PAGE_COOLDOWN  minutes, 1 to 1440: a caller (by the drop file's name)
                     who paged less long ago is told when to page again, and nobody
                     is paged.  The last pages are kept in
                     $XDG_STATE_HOME/quendrix/page-times, else
                     ~/.local/state/quendrix/page-times
  QUENDRIX_PAGE_HOURS  HH:MM-HH:MM[,HH:MM-HH:MM...] of local time (up to 8 spans; a
                     span may cross midnight, 24:00 ends a day): outside them nobody
                     is paged, the caller is told the hours, and QUENDRIX_UNANSWERED
                     applies.  Every reason is logged all the same
  QUENDRIX_WEB_URL   the web console's address as the sysop's phone reaches it, as
                     https://bbs.example.org:8023/ (http:// or https://; a URL's
                     characters only, no ?query or #fragment); the page alert then gets
                     QUENDRIX_ANSWER_URL, the address without its trailing slash and
                     /door/PID#answer=CODE, the door's screen on the console with a
                     single-use code that answers that page at once; while the page
                     rings also QUENDRIX_BUSY_URL, the door's page and /busy/CODE with
                     another code, whose POST (ntfy's Busy button) sends the caller
                     "Back in 5 minutes", once.  A wrong address
                     is one line on stderr, and the alert gets no link.  quendrix web
                     uses its scheme, host and port in the addresses it prints
  QUENDRIX_DRIVE_C .. QUENDRIX_DRIVE_Z   the directory a drive letter stands for
  QUENDRIX_SHELL     what C:\DOS\COMMAND.COM runs (the sysop's /dos); default $SHELL,
                     else /bin/sh.  A caller who hangs up ends it, as the upload
                     program: SIGHUP, SIGTERM, then SIGKILL, a second apart
  QUENDRIX_LOG       a file of the door's user for its error lines, whatever stderr
                     is: appended with the time, process id and node, made 0600, never
                     through a symbolic link, never another user's.  Default: stderr,
                     or the system log (syslog, user, tag quendrix) when stderr is the
                     caller's line; with no system log, quendrix.log in the door
                     directory

Files (DOS paths: "\" separates, a drive letter is a QUENDRIX_DRIVE_x directory,
names match regardless of case):
  QUENDRIX.CTL   the door machinery's control file (else zorbel.ctl): sysop, BBS name,
                 BBSTYPE (which drop file), status line, FOSSIL, ports, time limit
  QUENDRIX.CFG   the chat's configuration, values on fixed lines: door directory (5),
                 photo directory (8), tagline file (11), upload program (14), page log
                 (17), may the caller /quit (23), shortest page reason (29), chat
                 greeting (32), shell notice (38)
  DOOR.SYS, DORINFOn.DEF, CHAIN.TXT, PCBOARD.SYS, CALLINFO.BBS, SFDOORS.DAT,
  JUMPER.DAT, TRIBBS.SYS, INFO.BBS   the drop file that BBSTYPE names
  DOOR32.SYS     BBSTYPE DOOR32: with QUENDRIX_COM1 set the call is on it (a local
                 one, comm type 0, is the BBS relaying its caller there); else
                 a serial or telnet call's handle (line 2) is COM1's line (telnet
                 for comm type 2): a socket or terminal the door was started with,
                 or the start ends with 1 (handle -1: set QUENDRIX_COM1=stdio, or
                 connect:HOST:PORT); comm type 0 is a local call.  A file of
                 fewer than 11 lines, or no number where one belongs, ends it too
  PAGE.ANS, CHAT.ANS   the page screen and the chat screen (ANSI, CP437)
  photos         *.ANS in the photo directory, at most 35 x 10, drawn from column 45
  taglines       one per line, up to 80 characters
  page log       appended to, six lines per page; it must exist
  quendrix-sz    the upload program that /upload runs as "port N sz FILE": its
                 stderr (sz's progress and errors) is shown on the sysop's screen
                 from row 11, never to the caller; a program that did not run or
                 did not end well says so, and a key returns to the chat

The sysop's keys:
  Ctrl-L         Scroll Lock, the sysop's away switch: on, the page is silent and
                 says the sysop is probably not here; its state is shown on row 26
  F1 .. F10      the door's hot keys while it waits: F1 help line, F2 sysop chat,
                 F7/F8 five minutes more/less, F10 eject the caller; in the
                 split-screen chat they and the cursor keys type nothing
  Ctrl-]         in quendrix attach: detach (the door goes on)
  Ctrl-R         in quendrix attach: a reply to the page on the status row, shown to
                 the caller at once (Tab: Back in 5 minutes, On my way, Not now:
                 leave a message, which ends the page as unanswered; Enter sends, Esc
                 cancels).  A page at another of your doors shows there too
  Alt+letter is Esc followed by the letter.  The view needs 80 x 26 and UTF-8; a
  smaller terminal shows only that notice (quendrix attach then passes no keys on)
  until it is enlarged.  TERM must name a known terminal, else the door ends with 1.
  A sysop's terminal that hangs up is let go: a call on the door's open port goes on
  without a view, and a door that opened no port (a local logon, whatever
  QUENDRIX_COMn say) ends.

quendrix attach looks for your doors in $XDG_RUNTIME_DIR/quendrix/ (when it is set),
in /tmp/quendrix-USER/ (where a BBS started without it, as a service or from cron,
keeps them) and where a door goes when another user made that first
($XDG_STATE_HOME/quendrix/ or ~/.local/state/quendrix/, /tmp/quendrix-USER.*), each
only when it is a directory of yours that nobody else may enter.  It lists and
connects to a socket only when the file is yours and the process listening on it is
yours or root's.  A door killed outright (SIGKILL) is neither listed nor offered; a
door you pick that ends meanwhile is said, and the doors are listed again.  Exit
code: 0 after a session and for --list, 1 when no door runs, attaching fails, or an
option or word is wrong.

quendrix web serves your doors (the same directories) to a browser: the doors and
their states, who views them, a page with its reason, an Answer button and a Reply
(a line the caller sees while the page rings, or a ready one), whose Answer took the
chat and whose reply went, the door's screen and keyboard, the last pages and how
each ended; a POST of an alert's QUENDRIX_BUSY_URL, without a session, sends its page
"Back in 5 minutes" once while it rings (else 403, after a wrong sign-in's wait; a
GET is 405 and sends nothing).  A browser is paired
once with a single-use address (http://127.0.0.1:8023/pair#CODE, valid 10 minutes;
with QUENDRIX_WEB_URL set, its scheme, host and port), printed at start and by
quendrix web --pair [NAME] (NAME: who that browser's sysop is, default sysop; a QR
code below it on a terminal; exit code 1 when no console runs).  --sysops lists the
paired browsers (name, when paired, when last signed in); --unpair NAME ends that
sysop's sessions, at once through the running console, else in the state file.  The browser keeps a
session of its own and is signed in again after a restart of the console; no cookie
is read or set.  Sessions (hashes only) and the last pages are kept in
$XDG_STATE_HOME/quendrix/web-console.json (~/.local/state/quendrix/), mode 0600.  The
token in $XDG_CONFIG_HOME/quendrix/web-token (~/.config/quendrix/web-token), mode
0600, is in no address; --new-token replaces it, and a running console takes it at
once and signs every browser out.  --listen is 127.0.0.1:8023 by default; plain HTTP
only on a loopback address, any other needs --cert FILE --key FILE (TLS) or a
reverse proxy with TLS on loopback (which must pass the Host with its port: nginx's
proxy_set_header Host $http_host).  Every refusal is one line on stderr.  It ends with
SIGINT or SIGTERM; exit code 1 when it cannot start, 129 after a SIGHUP (so that
Restart=on-failure brings it back).  It is the program quendrix-web beside quendrix
(else in the install's bin directory), so that no door carries its libraries; exit
code 127 when neither has it.

The chat's commands (a line that starts with "/" in a pane; case counts, blanks
do not):
  /exit, /quit, /get out of here   end the chat (the caller: /quit, if allowed)
  /cls           clear your own pane (sysop and caller)
  /photo, /tag   a random photo, a random tagline (sysop and caller)
  /movie         every photo in turn, each until a key
  /upload        send a file to the caller with the upload program
  /dos           the sysop's shell (QUENDRIX_SHELL), on the console's terminal
                 once a key came from it; none on the socket alone, nor on a
                 terminal that nobody reads
  /reset         redraw the chat screen

Signals: SIGTERM or SIGINT end the door through its exit handling (a second one at
once), a door that waits for its caller too; SIGHUP drops the carrier of a call on
the door's open port, and ends a door that opened none (a local logon) or waits
for its caller; one that comes while the console's terminal has hung up drops no
carrier.
Exit code: 0 at every end of the door; the DOS error number when one of its own files
fails (101: a write that does not fit, on a full disk or past ulimit -f; the file is
left as it was); 1 when a Linux setting is wrong, an option that starts with -- is
unknown, or the call's port has no line ("COM2 has no line: set QUENDRIX_COM2"), or
DOOR32.SYS is broken or names no caller's descriptor, or a local call waits for the
sysop's keys with QUENDRIX_CONSOLE=none;
ended by the signal that asked for the end.
Errors: every end on an error (a start-up error, a runtime error, a Linux setting)
also writes one line to stderr, "quendrix: " and the words the sysop's screen shows
(a runtime error adds its file and what its number means: "Runtime error 2:
PAGE.LOG: file not found"); to the system log instead when stderr is the caller's
line, to QUENDRIX_LOG's file when set. A drop file that makes the call local while
a QUENDRIX_COMn is set says so there too. A listen or pty line waits for its
caller only when the door opens the port: the settings, the console, the control
file and the drop file are read first, and a caller who comes meanwhile is refused.
)";

}  // namespace

std::string usageText() { return std::string(USAGE) + std::string(DETAILS); }

std::string_view usageLines() { return USAGE; }

std::string_view versionText() { return "QUENDRIx version " QUENDRIX_VERSION "\n"; }

CommandRequest commandRequest(const std::vector<std::string>& words, std::string& unknown)
{
    for (const std::string& word : words) {
        if (word == "-h" || word == "--help") return CommandRequest::Help;
        if (word == "--version") return CommandRequest::Version;
        if (word.starts_with("--")) {
            unknown = word;
            return CommandRequest::UnknownOption;
        }
    }
    return CommandRequest::Door;
}

}  // namespace host
