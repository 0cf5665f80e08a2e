// The notification's Busy action: a POST to a door's page with /busy/CODE after it (the
// alert's QUENDRIX_BUSY_URL) sends that door's page the reply "Back in 5 minutes". The phone's
// notification app has no session: the page's single-use busy code is the credential.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "sysop/web/web_http.h"

namespace host {

// Who the other sysops' browsers are told sent the reply.
inline constexpr std::string_view BUSY_SENDER = "notification";

enum class BusyOutcome {
    Sent,
    Refused,      // a wrong or used code, or a door that does not page now
    Unreachable,  // the code is good, but the door's socket would not take the reply
};

// True for a path /door/PID/busy/CODE, with the door and the code; the code is whatever
// follows, to be compared with the page's.
bool busyPath(std::string_view path, pid_t& door, std::string& code);

// What the notification app is told: a short plain status.
HttpAnswer busyAnswer(BusyOutcome outcome);

// A request of the Busy address by another method than POST (a browser's prefetch, a GET by
// hand): refused, and nothing is sent.
HttpAnswer busyNotPosted();

}  // namespace host
