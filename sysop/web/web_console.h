// What the console's browsers share: the list of the sysop's doors as the directory follower
// sees them change, the pages seen, the browsers connected and what each views, and one door
// link per viewed door.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "common/door_registry.h"
#include "sysop/web/busy_action.h"
#include "sysop/web/directory_follower.h"
#include "sysop/web/door_fan_out.h"
#include "sysop/web/door_link.h"
#include "sysop/web/page_book.h"
#include "sysop/web/refusal_log.h"
#include "sysop/web/web_messages.h"
#include "sysop/web/web_sign_in.h"

namespace host {

class WebConsole {
public:
    static constexpr size_t MAX_CLIENTS = 32;

    // PAGES: those kept from the last run; KEEP_PAGES is told of every change to them.
    WebConsole(boost::asio::io_context& io, std::vector<std::string> doorDirectories, std::ostream& err,
               std::vector<PageRecord> pages = {}, std::function<void(const PageBook&)> keepPages = {});
    WebConsole(const WebConsole&) = delete;
    WebConsole& operator=(const WebConsole&) = delete;

    // A browser has signed in as the sysop NAME: it gets the doors and the pages now and at
    // every change. DROP hangs it up. Its id, or -1 when too many are open.
    int addClient(DoorFanOut::Sink send, std::function<void()> drop, std::string name = std::string(DEFAULT_SYSOP));
    void removeClient(int id);
    // One text message from the browser.
    void request(int id, std::string_view text);
    // Hangs up on the browsers of the sysop NAME, or on every browser when NAME is empty (the
    // token has changed).
    void dropClients(std::string_view name = {});

    // The notification's Busy for door PID with CODE from the address CLIENT: the page's
    // reply "Back in 5 minutes", sent once for the code the page published, while it rings.
    BusyOutcome busy(pid_t pid, std::string_view code, const std::string& client);

    // What the console refuses, said on its log.
    RefusalLog& refusals() { return refusals_; }

private:
    struct Client {
        DoorFanOut::Sink send;
        std::function<void()> drop;
        std::string name;
        pid_t viewing = 0;
    };
    void answer(int id, const PageRequest& request);
    void reply(int id, const PageRequest& request);
    // The chat of a door that another sysop holds becomes this browser's sysop's.
    void takeOver(int id, pid_t pid);
    // The sysop whose chat the door's is now, "" when no browser's Answer holds one: the other
    // sysops only watch it.
    std::string chatHolder(pid_t pid) const;
    // Sends the page's reply by the sysop NAME on LINK, and tells every browser who sent it.
    void sendReply(DoorLink& link, pid_t pid, const std::string& text, const std::string& name);
    // The door's screen is open for this browser and the door pages: else nothing is sent to it.
    bool showsPagingDoor(int id, pid_t pid);
    void typeKey(pid_t pid, const PageRequest& request);
    void follow();
    // The whole list: at the start, and when a directory comes or goes.
    void refresh();
    // One door, whose files changed or whose process ended: the cost of a change is that door's.
    void refreshDoor(const std::string& socketPath, pid_t pid);
    // A door of an older build says not when its state began: then since it was first seen in it.
    void stampUnknownSince(RunningDoor& running);
    void watchProcess(pid_t pid);
    // What follows a change of the list to the browsers; GONE: the doors that left it.
    void publish(const std::vector<pid_t>& gone);
    void broadcast(const std::string& text);
    // The doors message again, when what it shows has changed (a door, a viewer).
    void sendDoors();
    // The pages to every browser and the state file.
    void pagesChanged();
    std::string endedNotice(pid_t pid);
    void view(int id, pid_t pid);
    void leave(int id);
    void linkEnded(pid_t pid);
    const RunningDoor* door(pid_t pid) const;

    boost::asio::io_context& io_;
    std::vector<std::string> directories_;
    std::ostream& err_;
    RefusalLog refusals_;
    DirectoryFollower follower_;
    boost::asio::posix::stream_descriptor followerFd_;
    // A door killed outright leaves its files: its process's pidfd tells of its end.
    std::map<pid_t, std::unique_ptr<boost::asio::posix::stream_descriptor>> processes_;
    std::set<std::string> refusedSaid_;
    std::vector<RunningDoor> doors_;
    std::map<pid_t, std::pair<std::string, int64_t>> firstSeen_;  // each door's state, and since when
    std::string doorsText_;
    bool doorsStale_ = false;  // the doors changed while no browser was there
    PageBook pages_;
    std::function<void(const PageBook&)> keepPages_;
    std::string pagesText_;
    // The doors that ended while the console ran: when, and how the page ended.
    std::map<pid_t, std::pair<int64_t, std::string>> ended_;
    static constexpr size_t MAX_ENDED = 64;
    std::map<int, Client> clients_;
    int nextClient_ = 1;
    std::map<pid_t, std::shared_ptr<DoorLink>> links_;
    std::map<pid_t, std::string> usedAnswerCodes_;  // each door's page code once it answered
    std::map<pid_t, std::string> usedBusyCodes_;    // each door's busy code once it was sent
    SysopsAtDoors sysops_;  // who answered each door's page and replied to it; the viewers are the clients''' own
    // The browsers a terminal took a door from, told when the terminal lets go.
    std::map<int, pid_t> takenFrom_;
};

}  // namespace host
