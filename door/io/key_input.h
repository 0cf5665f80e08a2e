// Key input: the caller's bytes and the sysop's keys merged into one stream, the wait loop
// that keeps the door alive while it waits, and edited line input with type-ahead.
#pragma once

#include <cstdint>
#include <string>

struct Door;

// A byte from the caller (unless localOnly) or a local key is waiting; takes nothing.
bool keyWaiting(Door& door);
// Takes a received byte if one is waiting.
bool readRemoteKey(Door& door, uint8_t& key);
// One local key; an extended key's scan code goes to the hot keys, whose answer is returned.
uint8_t readLocalKey(Door& door);
// Where a wait takes its keys from: both sides, or the sysop's keyboard alone (the caller's
// bytes then stay waiting); a send's wait takes only the sysop's hot keys, and every other
// key stays in the keyboard buffer for the code that reads keys next; a wait for a key that
// someone else reads takes none.
enum class KeySource { Both, Sysop, HotKeys, None };

// Waits for a non-zero key, watching the carrier, the status line and the time limit,
// running the hot keys and giving time slices away.
uint8_t waitKey(Door& door, KeySource from = KeySource::Both);
// Waits as waitKey does (the carrier, the status line with the time limit, the time slices)
// until a key from either side is waiting, and leaves it unread.
void waitUntilKeyWaiting(Door& door);
// waitKey, but never 1 or 14.
uint8_t readKey(Door& door, KeySource from = KeySource::Both);
// One pass of a send's wait for a line that holds its bytes back: the sysop's hot keys and
// the status line with the time limit, as the first pass of a key wait runs them. The Door
// hands it to the port layer as its sendWaitHook.
void sendWaitPass(Door& door);
// The key keyWaiting found, read as readKey reads it but without waiting for another: 0 when
// the hot keys consumed it, or it was a 1 or 14.
uint8_t readWaitingKey(Door& door);
// readKey with every key but Backspace, Tab, Enter and 32..126 turned into a blank.
uint8_t readLineKey(Door& door);
// An edited line of at most maxLength characters, or the next answer of the type-ahead.
std::string readLine(Door& door, uint16_t maxLength, bool field);
// The first answer of typeAhead, up to its ";".
std::string takeTypeAhead(Door& door);
