// The page's tests beside the light's own: a door ready to page ALICE SMITH on node 2 at
// 09:07 on 5 March 1995, and the sysop's side as a console sees it: the call's reports, and
// the replies it hands the page when the page asks for the n-th time.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/page.h"
#include "tests/app/app_fixture.h"

struct SysopSide final : pc::CallWatch {
    void callChanged(const pc::CallReport& report) override
    {
        reports.push_back(report);
        if (onReport) onReport(report);
    }
    bool takeReply(pc::SysopReply& reply) override
    {
        ++asks;
        if (replies.empty() || replies.front().first > asks) return false;
        reply = replies.front().second;
        replies.pop_front();
        return true;
    }
    bool reported(pc::CallState state) const
    {
        for (const pc::CallReport& report : reports) {
            if (report.state == state) return true;
        }
        return false;
    }

    std::vector<pc::CallReport> reports;
    std::deque<std::pair<int, pc::SysopReply>> replies;  // at which ask, what
    std::function<void(const pc::CallReport&)> onReport;
    int asks = 0;
};

class PageFixture : public AppFixture {
protected:
    PageFixture()
    {
        machine.clock.setLocalTime({.year = 1995, .month = 3, .day = 5, .hour = 9, .minute = 7, .second = 5});
        machine.writeFile("PAGE.LOG", "");
        chat.pageLogPath = "PAGE.LOG";
        door.caller.firstName = "ALICE";
        door.caller.lastName = "SMITH";
        door.bbs.nodeNumber = 2;
        machine.pc.attachCallWatch(&side);
    }
    void setRules(pc::Unanswered unanswered, uint16_t cooldownMinutes = 0, std::vector<pc::PageSpan> hours = {})
    {
        machine.pc.setPageRules({unanswered, cooldownMinutes, std::move(hours)});
    }
    // The caller types these once the door says the page is unanswered.
    void typeWhenUnanswered(std::string keys)
    {
        side.onReport = [this, keys](const pc::CallReport& report) {
            if (report.state == pc::CallState::Unanswered) line.pushCallerBytes(keys);
        };
    }

    SysopSide side;
};
