// The sysop's page alert: the program QUENDRIX_PAGE_ALERT names, started when a page's light
// starts, with the node, the caller's name and the reason (UTF-8) as its arguments and
// QUENDRIX_EVENT=page, and again when the caller leaves a message, with QUENDRIX_EVENT=message
// and the message's lines, joined by newlines, as a fourth argument. Started
// from an argument vector (never a shell), in a session of its own, with stdin and stdout on
// /dev/null, stderr where the door's error lines go (or /dev/null) and no other descriptor of
// the door; never waited for, only reaped once it ends.
// Its environment is the door's, with QUENDRIX_ANSWER_URL the link to answer on the web
// console when there is one (the door's page, with the page's single-use code in its
// fragment, which never reaches a server or a log), QUENDRIX_BUSY_URL while the page rings the
// console's address that sends the page the reply "Back in 5 minutes" to a POST (the page's
// other single-use code in its path), and never a value of those names from elsewhere; the
// same for QUENDRIX_EVENT.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "pc/attachments.h"

namespace host {

// A page's single-use codes; empty when the door does not page.
struct PageCodes {
    std::string answer;  // for the link that answers the page
    std::string busy;    // for the Busy action
};

class PageAlert {
public:
    // program: a path, or a name looked up in PATH; answerUrl: the door's page on the web
    // console, empty when there is none;
    // errorFd: the alert's stderr, which the alert takes over (-1: /dev/null).
    PageAlert(std::string program, std::string answerUrl, int errorFd = -1);
    ~PageAlert();
    PageAlert(const PageAlert&) = delete;
    PageAlert& operator=(const PageAlert&) = delete;

    // Starts the program for the page (state Paging) or the message (MessageLeft) and returns
    // at once; false when it could not be started. CODES: the page's, for the links.
    bool start(const pc::CallReport& report, const PageCodes& codes = {});
    // Reaps the alerts that have ended, without waiting for the others.
    void reap();
    // Alerts started and not yet reaped.
    const std::vector<pid_t>& running() const { return children_; }

private:
    std::string program_;
    std::string answerUrl_;
    int errorFd_ = -1;
    std::vector<pid_t> children_;
};

}  // namespace host
