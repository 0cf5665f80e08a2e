// The help text: the door's own options, the Linux settings, the files, the sysop's keys.
#include "host/usage.h"

namespace host {

std::string_view usageText()
{
    return R"(Usage: quendrix [/OPTION ...]
       quendrix attach [SOCKET]     the sysop's view of a running door, on this terminal
       quendrix attach --list       every running door of yours: node, state, caller
       quendrix --help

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
      listen:HOST:PORT   wait at start for one telnet caller
      connect:HOST:PORT  call out
      serial:/dev/ttyS0  a real serial port (speed and frame, DTR/RTS, DCD/CTS)
      pty                a new pty; its name is printed on stderr
    options after a comma: telnet or raw (telnet is the default for listen, raw for
    the others), utf8 (CP437 to and from UTF-8, for a caller whose terminal is not
    CP437), paced (send at the programmed speed)
  QUENDRIX_CONSOLE   the sysop's view: tty (the controlling terminal, /dev/tty),
                     tty:PATH (another terminal), socket (a Unix socket in
                     $XDG_RUNTIME_DIR/quendrix/, else /tmp/quendrix-USER/, for
                     quendrix attach), socket:PATH, or none.  Default: tty when there
                     is a controlling terminal that no line uses, else socket
  QUENDRIX_PAGE_ALERT  a program run when a caller pages, with the node, the
                     caller's name and the reason as its arguments (not waited for)
  QUENDRIX_DRIVE_C .. QUENDRIX_DRIVE_Z   the directory a drive letter stands for
  QUENDRIX_SHELL     what C:\DOS\COMMAND.COM runs (the sysop's /dos); default $SHELL,
                     else /bin/sh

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
  DOOR32.SYS     BBSTYPE DOOR32: its socket handle is COM1's line (telnet for comm
                 type 2) unless QUENDRIX_COM1 is set
  PAGE.ANS, CHAT.ANS   the page screen and the chat screen (ANSI, CP437)
  photos         *.ANS in the photo directory, at most 35 x 10, drawn from column 45
  taglines       one per line, up to 80 characters
  page log       appended to, six lines per page; it must exist

The sysop's keys:
  Ctrl-L         Scroll Lock, the sysop's away switch: on, the page is silent and
                 says the sysop is probably not here; its state is shown on row 26
  F1 .. F10      the door's hot keys while it waits: F1 help line, F2 sysop chat,
                 F7/F8 five minutes more/less, F10 eject the caller
  Ctrl-]         in quendrix attach: detach (the door goes on)
  Alt+letter is Esc followed by the letter.  The view needs 80 x 26 and UTF-8.

Signals: SIGTERM or SIGINT end the door through its exit handling (a second one at
once); SIGHUP drops the carrier.
Exit code: 0 at every end of the door; the DOS error number when one of its own files
fails; 1 when a Linux setting is wrong or the call's port has no line ("COM2 has no
line: set QUENDRIX_COM2"); ended by the signal that asked for the end.
)";
}

}  // namespace host
