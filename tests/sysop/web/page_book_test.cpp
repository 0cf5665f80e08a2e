/*
 * Drives a PageBook with hand-made lists of running doors. Each observe() takes the whole list as
 * it stands: a door's state moves its page on, and a door absent from the list has ended. Its
 * result says whether any page changed, and pages() holds the newest first. The last test carries
 * the pages of one book into a new one through restore().
 */
#include "sysop/web/page_book.h"

#include <gtest/gtest.h>

namespace {

// The node is the last digit of the pid, so door 11 is on node 1 and called "Caller 11".
host::RunningDoor door(pid_t pid, const std::string& state, int64_t since, const std::string& reason = {})
{
    return host::RunningDoor{pid, "", host::DoorInfo{static_cast<uint16_t>(pid % 10), "Caller " + std::to_string(pid),
                                                     state, reason, since}};
}

TEST(PageBook, EachPageRingsUntilItIsAnsweredMissedOrCalledOff)
{
    host::PageBook book;
    EXPECT_FALSE(book.observe({door(11, "waiting for a reason", 100), door(12, "waiting for a reason", 100),
                               door(13, "waiting for a reason", 100), door(14, "waiting for a reason", 100)}));
    // All four pages come in one call, and the later in the list counts as newer: pages()[0] is
    // door 14's and pages()[3] is door 11's.
    EXPECT_TRUE(book.observe({door(11, "paging", 110, "files"), door(12, "paging", 120, "chat"),
                              door(13, "paging", 130, "hi"), door(14, "paging", 140, "bye")}));
    EXPECT_FALSE(book.observe({door(11, "paging", 110, "files"), door(12, "paging", 120, "chat"),
                               door(13, "paging", 130, "hi"), door(14, "paging", 140, "bye")}));
    ASSERT_EQ(book.pages().size(), 4u);
    EXPECT_EQ(book.pages()[0].outcome, "ringing");
    EXPECT_EQ(book.lastOutcome(14), "missed") << "a door that ends now, ringing, was not answered";
    // Door 14 is left out, which ends it. The others carry a new since, the time of their new
    // state, yet a page keeps the time and reason it rang with: door 11's stays at 110 with
    // "files".
    EXPECT_TRUE(book.observe({door(11, "in chat", 115), door(12, "page missed", 125), door(13, "page called off", 135)}));
    EXPECT_EQ(book.pages()[0].outcome, "missed") << "14 went while it rang: nobody answered";
    EXPECT_EQ(book.pages()[1].outcome, "called off");
    EXPECT_EQ(book.pages()[2].outcome, "missed");
    EXPECT_EQ(book.pages()[3].outcome, "answered");
    EXPECT_EQ(book.pages()[3].reason, "files");
    EXPECT_EQ(book.pages()[3].caller, "Caller 11");
    EXPECT_EQ(book.pages()[3].node, 1);
    EXPECT_EQ(book.pages()[3].when, 110);
    EXPECT_FALSE(book.observe({door(11, "in chat", 115)})) << "ended pages stay as they ended";
    EXPECT_EQ(book.lastOutcome(11), "answered");
    EXPECT_EQ(book.lastOutcome(99), "none");
}

// The caller's message, left when nobody came, goes with its page, bounded, unread until the
// sysop reads it.
TEST(PageBook, AMessageGoesWithItsPageUnreadUntilRead)
{
    host::PageBook book;
    book.observe({door(21, "paging", 100, "help")});
    host::RunningDoor left = door(21, "message left", 130, "help");
    left.info.message = "line one\nline two";
    EXPECT_TRUE(book.observe({left}));
    ASSERT_EQ(book.pages().size(), 1u);
    EXPECT_EQ(book.pages()[0].outcome, "missed");
    EXPECT_EQ(book.pages()[0].message, "line one\nline two");
    EXPECT_FALSE(book.pages()[0].messageRead);
    EXPECT_FALSE(book.observe({left})) << "one message a page";
    // A page is named by its door's pid and the time it rang, here 100, not by the 130 at which
    // the message was left.
    EXPECT_FALSE(book.messageRead(21, 99)) << "another page of the door";
    EXPECT_TRUE(book.messageRead(21, 100));
    EXPECT_TRUE(book.pages()[0].messageRead);
    EXPECT_FALSE(book.messageRead(21, 100)) << "read once";

    book.observe({door(22, "paging", 200, "more")});
    host::RunningDoor huge = door(22, "message left", 230, "more");
    // A message over the bound is cut to MESSAGE_MAX, not dropped.
    huge.info.message = std::string(5000, 'm');
    EXPECT_TRUE(book.observe({huge}));
    EXPECT_EQ(book.pages()[0].message.size(), host::PageBook::MESSAGE_MAX) << "bounded";
    EXPECT_FALSE(book.messageRead(23, 300)) << "no such page";
}

TEST(PageBook, APageSeenAtStartCountsAndTheBookKeepsTheLastFifty)
{
    host::PageBook book;
    EXPECT_TRUE(book.observe({door(5, "paging", 50, "already")}));
    // Sixty pages follow the first, 61 in all. The oldest 11 fall out, "already" and r100 to r109,
    // which leaves r159 down to r110.
    for (pid_t pid = 100; pid < 160; ++pid) {
        book.observe({door(pid, "paging", pid, "r" + std::to_string(pid))});
        book.observe({});
    }
    ASSERT_EQ(book.pages().size(), host::PageBook::MAX_PAGES);
    EXPECT_EQ(book.pages().front().reason, "r159");
    EXPECT_EQ(book.pages().back().reason, "r110");
}

TEST(PageBook, RestoredAfterARestartWithoutCountingARingingPageTwice)
{
    host::PageBook before;
    before.observe({door(21, "paging", 10, "gone"), door(22, "paging", 20, "still")});
    const std::vector<host::PageRecord> kept(before.pages().begin(), before.pages().end());
    host::PageBook after;
    const std::vector<host::RunningDoor> running{door(22, "paging", 20, "still")};
    // Door 22 still runs with the same since, so its page goes on ringing; door 21 is not in the
    // running list, so its page ends as missed.
    after.restore(kept, running);
    EXPECT_FALSE(after.observe(running)) << "the page that still rings is the one kept";
    ASSERT_EQ(after.pages().size(), 2u);
    EXPECT_EQ(after.pages()[0].outcome, "ringing");
    EXPECT_EQ(after.pages()[1].outcome, "missed") << "its door went while nobody watched";
}

}  // namespace
