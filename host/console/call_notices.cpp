// The page is announced once, as its light starts, and a message once it is left; the alert
// never holds the page up.
#include "host/console/call_notices.h"

#include "common/door_registry.h"
#include "host/console/page_alert.h"
#include "host/console/socket_console.h"
#include "common/log_line.h"
#include "common/random_text.h"

namespace host {
namespace {

constexpr size_t PAGE_CODE_BYTES = 16;

}  // namespace

void CallNotices::callChanged(const pc::CallReport& report)
{
    setLogNode(report.node);
    const bool pageStarts = report.state == pc::CallState::Paging && !paging_;
    paging_ = report.state == pc::CallState::Paging;
    if (pageStarts) codes_ = PageCodes{randomHex(PAGE_CODE_BYTES), randomHex(PAGE_CODE_BYTES)};
    if (!paging_) codes_ = PageCodes{};
    if (console_ != nullptr) {
        DoorInfo info = doorInfoOf(report);
        info.answerCode = codes_.answer;
        info.busyCode = codes_.busy;
        console_->publish(info);
        if (pageStarts) {
            console_->forgetReply();  // one sent before the page is no answer to it
            console_->ringBell();
        }
    }
    if (alert_ != nullptr) {
        // One that cannot start must not stop the page.
        if (pageStarts || report.state == pc::CallState::MessageLeft) alert_->start(report, codes_);
        alert_->reap();
    }
}

bool CallNotices::takeReply(pc::SysopReply& reply)
{
    return paging_ && console_ != nullptr && console_->takeReply(reply);
}

}  // namespace host
