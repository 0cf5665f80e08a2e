// The local logon: with no BBS behind the door, the sysop at the keyboard says who is calling.
#pragma once

struct Door;

void localLogon(Door& door);
