; QUENDRIx control file: the door machinery's settings.
; A line whose first or second character is ";" is a comment. A keyword
; stands first on its line, in either case; blanks (not tabs) separate it
; from its value. A keyword given twice: the later line wins.
;
; The sysop's name, as the door shows it and the local logon offers it.
SYSOPFIRST Taven
SYSOPLAST Quista
;
; The name of the BBS.
BBSNAME The Brindlecove BBS
;
; Which drop file the BBS writes. DOORSYS (or WC30) reads DOOR.SYS.
; The others: LOCAL (no drop file: the sysop types the caller's name),
; QUICK and RBBS (DORINFOn.DEF), PCB12, PCB14 and PCB15 (PCBOARD.SYS),
; WWIV (CHAIN.TXT), PHOENIX (INFO.BBS), CALLINFO (CALLINFO.BBS),
; SPITFIRE (SFDOORS.DAT), 2AM (JUMPER.DAT), TRIBBS (TRIBBS.SYS),
; DOOR32 (DOOR32.SYS, whose socket handle becomes COM1's line).
BBSTYPE DOORSYS
;
; The status line on the sysop's row 25, with the time left: ON or OFF.
; Without it the caller's time limit is not enforced either.
STATUS ON
;
; Colours of the status line: foreground 0-15, background 0-7.
STATFORE 7
STATBACK 1
;
; The most minutes a caller may stay; a drop file that gives more is cut.
MAXTIME 60
;
; The sysop's screen in colour (COLOR) or in monochrome (MONO).
COLOR
;
; DORINFOn.DEF only: its graphics value counts one higher.
;COLOR1
;
; Use the resident FOSSIL driver instead of the door's own UART driver.
; XFOSSIL does the same and leaves the port open for the BBS at the end.
;FOSSIL
;
; Open the port at this speed whatever the drop file says (0: its speed).
;LOCKBAUD 38400
;
; A port's address (hexadecimal, no prefix) and IRQ: PORTn ADDRESS IRQ.
;PORT1 3F8 4
;PORT2 2F8 3
;
; The port, when neither the drop file nor /C gives one (1-4).
;COMPORT 1
;
; A text that applications may treat as a pause; QUENDRIx does not.
;PAUSECODE @PAUSE@
