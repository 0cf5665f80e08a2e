// What the sysop hears of the door's call: the state it publishes beside its socket, and,
// when the page's light starts, the attached client's bell and the page alert program, which
// runs again for a message the caller leaves; and what a console replies to the page. Each
// page gets fresh single-use codes that the alert's links carry and the door's info holds, so
// that the web console answers that link, or sends the Busy reply, only for that page.
#pragma once

#include <string>

#include "host/console/page_alert.h"
#include "pc/attachments.h"

namespace host {

class SocketConsole;

class CallNotices final : public pc::CallWatch {
public:
    // Either may be null: no socket console, no alert program.
    CallNotices(SocketConsole* console, PageAlert* alert) : console_(console), alert_(alert) {}

    void callChanged(const pc::CallReport& report) override;
    bool takeReply(pc::SysopReply& reply) override;

private:
    SocketConsole* console_ = nullptr;
    PageAlert* alert_ = nullptr;
    bool paging_ = false;
    PageCodes codes_;  // the running page's, for the alert's links and the door's info
};

}  // namespace host
