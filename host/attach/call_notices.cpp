// The page is announced once, as its light starts; the alert never holds the page up.
#include "host/attach/call_notices.h"

#include "host/attach/door_registry.h"
#include "host/attach/page_alert.h"
#include "host/attach/socket_console.h"

namespace host {

void CallNotices::callChanged(const pc::CallReport& report)
{
    const bool pageStarts = report.state == pc::CallState::Paging && !paging_;
    paging_ = report.state == pc::CallState::Paging;
    if (console_ != nullptr) {
        console_->publish(doorInfoOf(report));
        if (pageStarts) console_->ringBell();
    }
    if (alert_ != nullptr) {
        if (pageStarts) alert_->start(report);  // one that cannot start must not stop the page
        alert_->reap();
    }
}

}  // namespace host
