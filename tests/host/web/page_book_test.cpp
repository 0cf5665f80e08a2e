#include "host/web/page_book.h"

#include <gtest/gtest.h>

namespace {

host::RunningDoor door(pid_t pid, const std::string& state, int64_t since, const std::string& reason = {})
{
    return host::RunningDoor{pid, "", host::DoorInfo{static_cast<uint16_t>(pid % 10), "Caller " + std::to_string(pid),
                                                     state, reason, since}};
}

TEST(PageBook, APageThenChatIsAnsweredAPageThenAnythingElseIsNot)
{
    host::PageBook book;
    EXPECT_FALSE(book.observe({door(11, "waiting for a reason", 100), door(12, "waiting for a reason", 100)}));
    EXPECT_TRUE(book.observe({door(11, "paging", 110, "files"), door(12, "waiting for a reason", 100)}));
    EXPECT_TRUE(book.observe({door(11, "paging", 110, "files"), door(12, "paging", 120, "chat")}));
    EXPECT_FALSE(book.observe({door(11, "paging", 110, "files"), door(12, "paging", 120, "chat")}));
    EXPECT_TRUE(book.observe({door(11, "in chat", 115), door(12, "paging", 120, "chat")}));
    EXPECT_FALSE(book.observe({door(11, "in chat", 115)})) << "12 ended unanswered: nothing to change";
    ASSERT_EQ(book.pages().size(), 2u);
    const host::PageRecord& newest = book.pages()[0];
    EXPECT_EQ(newest.when, 120);
    EXPECT_EQ(newest.node, 2);
    EXPECT_EQ(newest.caller, "Caller 12");
    EXPECT_EQ(newest.reason, "chat");
    EXPECT_FALSE(newest.answered);
    EXPECT_EQ(book.pages()[1].reason, "files");
    EXPECT_TRUE(book.pages()[1].answered);
}

TEST(PageBook, APageSeenAtStartCountsAndTheBookKeepsTheLastFifty)
{
    host::PageBook book;
    EXPECT_TRUE(book.observe({door(5, "paging", 50, "already")}));
    for (pid_t pid = 100; pid < 160; ++pid) {
        book.observe({door(pid, "paging", pid, "r" + std::to_string(pid))});
        book.observe({});
    }
    ASSERT_EQ(book.pages().size(), host::PageBook::MAX_PAGES);
    EXPECT_EQ(book.pages().front().reason, "r159");
    EXPECT_EQ(book.pages().back().reason, "r110");
}

}  // namespace
