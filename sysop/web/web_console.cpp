// A change of a door's files reads that door's files again, a directory that comes or goes the
// whole list; then one message for every browser only when something it shows has changed.
#include "sysop/web/web_console.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>

#include <boost/asio/post.hpp>

#include "common/log_line.h"
#include "common/view/keys.h"
#include "sysop/web/web_messages.h"
#include "sysop/web/web_token.h"

namespace host {
namespace {

// The socket of the door whose file this is (DIR/PID.sock or DIR/PID.info), and its pid; false
// for any other file (a .info being written).
bool doorFileOf(const std::string& path, std::string& socketPath, pid_t& pid)
{
    // Both endings are five characters long, so one cut serves both: /run/doors/4711.info gives
    // pid 4711 and /run/doors/4711.sock.
    std::string_view stem = path;
    if (!stem.ends_with(".sock") && !stem.ends_with(".info")) return false;
    stem.remove_suffix(5);
    const size_t slash = stem.rfind('/');
    if (slash == std::string_view::npos) return false;
    std::string_view digits = stem.substr(slash + 1);
    // The whole name must be a number: 12a stops early, an empty name or one too large for pid_t
    // is a fault, and -5 parses but is not above 0.
    auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (fault != std::errc() || end != digits.data() + digits.size() || pid <= 0) return false;
    socketPath = std::string(stem) + ".sock";
    return true;
}

// For lower_bound over doors_, which must stay in ascending order of pid; refreshDoor inserts at
// the place it finds to keep it so.
bool byPid(const RunningDoor& door, pid_t pid) { return door.pid < pid; }

// The directories to follow. A missing one is waited for in its parent, but /tmp is never
// followed: it would wake the console for every file made there. A door directory in /tmp is
// made (0700) as a door would make it; one that cannot be had is not followed.
std::vector<std::string> followed(std::vector<std::string> directories, std::ostream& err)
{
    // Only a directory straight under /tmp is looked at: /tmp/ is 5 characters, so a slash from
    // there on, as in /tmp/a/doors, means a deeper one, which is kept unexamined. The last lstat
    // decides, whether the directory was there already or has just been made.
    std::erase_if(directories, [&](const std::string& directory) {
        if (!directory.starts_with("/tmp/") || directory.find('/', 5) != std::string::npos) return false;
        struct stat status{};
        std::string notes, error;
        if (lstat(directory.c_str(), &status) != 0 && errno == ENOENT && !prepareDoorDirectory(directory, notes, error)) {
            writeLogLine(err, error + "; not following it");
        }
        return lstat(directory.c_str(), &status) != 0;
    });
    return directories;
}

std::string noDoorOfYours(pid_t pid) { return "no door of yours runs as " + std::to_string(pid); }

// The descriptor becomes readable when the process exits; -1 when it cannot be had, such as for a
// process already gone.
int processFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

// Depends on the order of the members: directories_ copies the list before follower_ moves from
// it, and keeps the directories that followed() left out, so refresh still reads them. The kept
// pages are restored before refresh, whose publish shows the doors to pages_.
WebConsole::WebConsole(boost::asio::io_context& io, std::vector<std::string> doorDirectories, std::ostream& err,
                       std::vector<PageRecord> pages, std::function<void(const PageBook&)> keepPages)
    : io_(io), directories_(doorDirectories), err_(err), refusals_(err),
      follower_(followed(std::move(doorDirectories), err)), followerFd_(io), keepPages_(std::move(keepPages))
{
    if (follower_.fd() >= 0) followerFd_.assign(dup(follower_.fd()));
    std::vector<std::string> refused;
    pages_.restore(std::move(pages), runningDoors(directories_, refused));
    refresh();
    follow();
}

// One wait at a time: the handler takes the changes, acts on them and waits again. A fault, such
// as the wait cancelled when the console goes, ends the chain before anything of the console is
// touched.
void WebConsole::follow()
{
    if (!followerFd_.is_open()) return;
    followerFd_.async_wait(boost::asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& fault) {
        if (fault) return;
        std::map<pid_t, std::string> changed;  // each door once, however many of its files changed
        bool directoryChanged = false;
        for (const std::string& path : follower_.takeChanges()) {
            std::string socketPath;
            pid_t pid = 0;
            if (doorFileOf(path, socketPath, pid)) changed[pid] = socketPath;
            directoryChanged = directoryChanged || std::find(directories_.begin(), directories_.end(), path) != directories_.end();
        }
        if (directoryChanged) {
            refresh();
        } else {
            for (const auto& [pid, socketPath] : changed) refreshDoor(socketPath, pid);
        }
        follow();
    });
}

// The new list goes into doors_ first, because door() searches that: by it the stamps and watches
// of departed doors are dropped, and the departed are picked out of the old list. Doors are
// stamped and watched before publish tells the browsers.
void WebConsole::refresh()
{
    std::vector<std::string> refused;
    const std::vector<RunningDoor> before = std::move(doors_);
    doors_ = runningDoors(directories_, refused);
    for (const std::string& reason : refused) {
        if (refusedSaid_.insert(reason).second) writeLogLine(err_, reason + "; not looking there");
    }
    std::erase_if(firstSeen_, [&](const auto& entry) { return door(entry.first) == nullptr; });
    std::erase_if(processes_, [&](const auto& entry) { return door(entry.first) == nullptr; });
    for (RunningDoor& running : doors_) {
        stampUnknownSince(running);
        watchProcess(running.pid);
    }
    std::vector<pid_t> gone;
    for (const RunningDoor& was : before) {
        if (door(was.pid) == nullptr) gone.push_back(was.pid);
    }
    publish(gone);
}

void WebConsole::refreshDoor(const std::string& socketPath, pid_t pid)
{
    RunningDoor found;
    const bool running = runningDoorAt(socketPath, found);
    auto at = std::lower_bound(doors_.begin(), doors_.end(), pid, byPid);
    const bool listed = at != doors_.end() && at->pid == pid;
    std::vector<pid_t> gone;
    if (running) {
        stampUnknownSince(found);
        if (listed) *at = std::move(found);
        else doors_.insert(at, std::move(found));
        watchProcess(pid);
    } else if (listed && at->socketPath == socketPath) {
        // Reached only when the listed entry has this very socket: a leftover 4711.sock in another
        // directory does not take the running 4711 off the list.
        doors_.erase(at);
        firstSeen_.erase(pid);
        processes_.erase(pid);
        gone.push_back(pid);
    }
    publish(gone);
}

// Ends every change of the list, from refresh or refreshDoor. The browsers get the doors first,
// then the pages; after that goes what is kept by pid, since the system may give the number of an
// ended door to a new one.
void WebConsole::publish(const std::vector<pid_t>& gone)
{
    // Without a browser nobody reads the lists: they are written out when one comes.
    doorsStale_ = clients_.empty();
    if (!doorsStale_) sendDoors();
    if (pages_.observe(doors_)) pagesChanged();
    if (pagesText_.empty() && !doorsStale_) pagesText_ = pagesMessage(pages_);
    for (pid_t pid : gone) {
        usedAnswerCodes_.erase(pid);
        usedBusyCodes_.erase(pid);
        sysops_.erase(pid);
        // Called for what it stores, not for its text: the time and the page's outcome are set
        // down now, for a browser that asks later.
        if (ended_.count(pid) == 0) endedNotice(pid);
    }
    // An entry waits while its door runs with a terminal attached. When the terminal lets go, the
    // browser gets the back message; when the door or the browser is gone, the entry goes
    // silently.
    std::erase_if(takenFrom_, [&](const auto& entry) {
        const RunningDoor* running = door(entry.second);
        if (running != nullptr && running->info.attached) return false;
        auto client = clients_.find(entry.first);
        if (running != nullptr && client != clients_.end()) client->second.send(WebMessage{false, doorMessage("back", entry.second)});
        return true;
    });
}

void WebConsole::pagesChanged()
{
    if (keepPages_) keepPages_(pages_);
    if (clients_.empty()) {
        pagesText_.clear();  // made when a browser comes
        return;
    }
    pagesText_ = pagesMessage(pages_);
    broadcast(pagesText_);
}

void WebConsole::sendDoors()
{
    // Viewers are added to a copy, so that sysops_ does not gather them call after call. A sysop
    // with two browsers at one door is in its list twice.
    SysopsAtDoors sysops = sysops_;
    for (const auto& [id, client] : clients_) {
        if (client.viewing != 0) sysops[client.viewing].viewers.push_back(client.name);
    }
    if (std::string text = doorsMessage(doors_, sysops); text != doorsText_) {
        doorsText_ = std::move(text);
        broadcast(doorsText_);
    }
}

// The first call for a pid fixes the time and the outcome; later calls repeat them while the entry
// is kept, so the browsers read the same end.
std::string WebConsole::endedNotice(pid_t pid)
{
    auto known = ended_.find(pid);
    if (known == ended_.end()) {
        if (ended_.size() >= MAX_ENDED) ended_.erase(ended_.begin());  // the lowest pid, likely the oldest
        known = ended_.emplace(pid, std::pair{static_cast<int64_t>(time(nullptr)), pages_.lastOutcome(pid)}).first;
    }
    return endedMessage(pid, known->second.first, known->second.second);
}

// First seen paging at 1000 and read again at 1030, a door keeps 1000; found in chat at 1050, it
// gets 1050. Only a since of 0 is filled in, but the state is followed for the other doors too.
void WebConsole::stampUnknownSince(RunningDoor& running)
{
    auto [seen, first] = firstSeen_.try_emplace(running.pid, running.info.state, 0);
    if (first || seen->second.first != running.info.state) seen->second = {running.info.state, time(nullptr)};
    if (running.info.since == 0) running.info.since = seen->second.second;
}

void WebConsole::watchProcess(pid_t pid)
{
    if (processes_.count(pid) != 0) return;
    int fd = processFd(pid);
    if (fd < 0) return;
    // watch owns fd: erasing the entry in processes_ closes it and cancels the wait, whose handler
    // then returns at the fault.
    auto watch = std::make_unique<boost::asio::posix::stream_descriptor>(io_, fd);
    watch->async_wait(boost::asio::posix::stream_descriptor::wait_read, [this, pid](const boost::system::error_code& fault) {
        if (fault) return;
        // The path is copied because refreshDoor may overwrite or erase the entry it comes from.
        if (const RunningDoor* ended = door(pid)) refreshDoor(std::string(ended->socketPath), pid);
    });
    processes_[pid] = std::move(watch);
}

// nullptr when the pid is not listed. The pointer is into doors_, so it holds only until the list
// next changes.
const RunningDoor* WebConsole::door(pid_t pid) const
{
    auto at = std::lower_bound(doors_.begin(), doors_.end(), pid, byPid);
    return at != doors_.end() && at->pid == pid ? &*at : nullptr;
}

void WebConsole::broadcast(const std::string& text)
{
    std::map<int, Client> clients = clients_;  // a send may drop its client
    for (auto& [id, client] : clients) client.send(WebMessage{false, text});
}

// Stale texts are made anew before they are sent, and they go to this browser alone. Ids count up
// and are not given out again, so a late call with an old id finds nobody.
int WebConsole::addClient(DoorFanOut::Sink send, std::function<void()> drop, std::string name)
{
    if (clients_.size() >= MAX_CLIENTS) return -1;
    const int id = nextClient_++;
    clients_[id] = Client{send, std::move(drop), std::move(name)};
    if (doorsStale_) {
        doorsText_ = doorsMessage(doors_, sysops_);  // nobody was there to view a door
        pagesText_ = pagesMessage(pages_);
        doorsStale_ = false;
    }
    // Uses the parameter, not the entry in clients_, which may be gone after the first send.
    send(WebMessage{false, doorsText_});
    send(WebMessage{false, pagesText_});
    return id;
}

void WebConsole::removeClient(int id)
{
    if (clients_.count(id) == 0) return;
    // Must come before the erase: leave uses clients_[id], which would make an empty entry for an
    // id already gone.
    leave(id);
    clients_.erase(id);
    takenFrom_.erase(id);
}

void WebConsole::dropClients(std::string_view name)
{
    std::map<int, Client> clients = clients_;
    for (auto& [id, client] : clients) {
        if (!name.empty() && client.name != name) continue;
        // Removed before it is hung up, so that a removeClient coming from the drop finds nothing
        // left to do.
        removeClient(id);
        client.drop();
    }
}

void WebConsole::request(int id, std::string_view text)
{
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    PageRequest request;
    std::string error;
    if (!parseRequest(text, request, error)) {
        it->second.send(WebMessage{false, errorMessage(error)});
        return;
    }
    switch (request.kind) {
    case RequestKind::View: view(id, request.pid); return;
    case RequestKind::Answer: answer(id, request); return;
    case RequestKind::Reply: reply(id, request); return;
    case RequestKind::TakeOver: takeOver(id, request.pid); return;
    case RequestKind::Read:
        if (pages_.messageRead(request.pid, request.when)) pagesChanged();
        return;
    case RequestKind::Leave: leave(id); return;
    case RequestKind::Key:
    case RequestKind::ScrollLock: break;
    }
    const pid_t viewing = it->second.viewing;
    if (viewing == 0 || links_.count(viewing) == 0) {
        it->second.send(WebMessage{false, errorMessage("no door is on the screen")});
        return;
    }
    // Compared by sysop name, not by browser: Ann's second browser may type in her chat, and with
    // no holder any viewer may.
    if (const std::string holder = chatHolder(viewing); !holder.empty() && holder != it->second.name) {
        it->second.send(WebMessage{false, errorMessage("not sent: the chat is " + holder + "'s; take it over first")});
        return;
    }
    if (request.kind == RequestKind::Key) typeKey(viewing, request);
    else links_[viewing]->send(AttachMessageType::ScrollLock);
}

void WebConsole::typeKey(pid_t pid, const PageRequest& request)
{
    const DecodedKey key = decodeKeyName(request.key, request.shift, request.ctrl, request.alt);
    if (key.action == KeyAction::Key) links_[pid]->send(AttachMessageType::Key, encodeKey(key.code));
    else if (key.action == KeyAction::ToggleScrollLock) links_[pid]->send(AttachMessageType::ScrollLock);
}

// Opens the door's screen as it asks, so an Answer or Reply that comes too late still shows a
// running door. True also means that links_ holds the door's link, which answer and reply then use
// without looking.
bool WebConsole::showsPagingDoor(int id, pid_t pid)
{
    view(id, pid);
    const RunningDoor* running = door(pid);
    return clients_[id].viewing == pid && running != nullptr && running->info.state == "paging";
}

void WebConsole::reply(int id, const PageRequest& request)
{
    if (!showsPagingDoor(id, request.pid)) {
        clients_[id].send(WebMessage{false, errorMessage("no reply sent: that door does not page now")});
        return;
    }
    sendReply(*links_[request.pid], request.pid, request.reply, clients_[id].name);
}

void WebConsole::sendReply(DoorLink& link, pid_t pid, const std::string& text, const std::string& name)
{
    link.send(AttachMessageType::Reply, encodeReply(text, text == DECLINE_REPLY));
    DoorSysops& at = sysops_[pid];
    at.replyBy = name;
    at.reply = text;
    sendDoors();
}

BusyOutcome WebConsole::busy(pid_t pid, std::string_view code, const std::string& client)
{
    const RunningDoor* running = door(pid);
    const bool rings = running != nullptr && running->info.state == "paging" && !running->info.busyCode.empty();
    if (!rings || !sameSecret(code, running->info.busyCode) || sameSecret(code, usedBusyCodes_[pid])) {
        refusals_.refused("busy code",
                          "a Busy for door " + std::to_string(pid) + " from " + client +
                              " with a wrong or used code, or while that door does not page",
                          RefusalLog::Clock::now());
        return BusyOutcome::Refused;
    }
    // The browsers' link when they view the door; else one of its own, which a terminal's
    // quendrix attach gives up to, as it does to a browser's Reply.
    std::shared_ptr<DoorLink> link;
    // A link whose fan-out has ended may still lie in links_ until the posted erase runs, so
    // finding one is not enough.
    if (auto viewed = links_.find(pid); viewed != links_.end() && viewed->second->fanOut().end() == DoorFanOut::End::None) {
        link = viewed->second;
    } else {
        link = std::make_shared<DoorLink>(io_, pid, std::function<void(pid_t)>{});
        std::string error;
        if (!link->open(running->socketPath, error)) {
            writeLogLine(err_, "a Busy for door " + std::to_string(pid) + " was not sent: " + error);
            return BusyOutcome::Unreachable;
        }
    }
    // Marked as used only once a link is open: after Unreachable the same code can be tried again.
    usedBusyCodes_[pid] = std::string(code);
    sendReply(*link, pid, std::string(READY_REPLIES[0]), std::string(BUSY_SENDER));
    // Only a link made here is closed; one that browsers share stays open. count comes first so
    // that [] adds no empty entry.
    if (links_.count(pid) == 0 || links_[pid] != link) link->closeOnceSent();
    return BusyOutcome::Sent;
}

// Once someone holds the chat, even the same sysop, a further Answer only shows the door and sends
// no key.
void WebConsole::answer(int id, const PageRequest& request)
{
    // Another sysop's Answer took the chat: this one only watches it.
    if (!showsPagingDoor(id, request.pid) || !chatHolder(request.pid).empty()) return;
    const RunningDoor* running = door(request.pid);
    if (!request.answerCode.empty()) {
        // The alert's link: only the page's own code, once; anything else only shows the door.
        std::string& used = usedAnswerCodes_[request.pid];
        if (!sameSecret(request.answerCode, running->info.answerCode) || sameSecret(request.answerCode, used)) {
            refusals_.refused("answer code",
                              "an answer to door " + std::to_string(request.pid) +
                                  " with a wrong or used code (its screen is shown; a click answers)",
                              RefusalLog::Clock::now());
            return;
        }
        used = request.answerCode;
    }
    links_[request.pid]->send(AttachMessageType::Key, encodeKey(ANSWER_KEY));
    // The first Answer takes the chat: every browser is told whose it is before the door says so.
    DoorSysops& at = sysops_[request.pid];
    at.answeredBy = clients_[id].name;
    sendDoors();
    if (pages_.answered(request.pid, at.answeredBy)) pagesChanged();
}

// sysops_ can keep the name after the chat has ended, so the door's present state decides whether
// it still counts.
std::string WebConsole::chatHolder(pid_t pid) const
{
    const RunningDoor* running = door(pid);
    auto at = sysops_.find(pid);
    // An Answer whose page ran out just before it holds no chat.
    const bool chat = running != nullptr && (running->info.state == "paging" || running->info.state == "in chat");
    return chat && at != sysops_.end() ? at->second.answeredBy : std::string();
}

void WebConsole::takeOver(int id, pid_t pid)
{
    Client& client = clients_[id];
    const std::string holder = chatHolder(pid);
    std::string refused;
    if (door(pid) == nullptr) refused = noDoorOfYours(pid);
    else if (holder.empty()) refused = "no browser's Answer holds a chat at that door";
    else if (holder == client.name) refused = "that chat is yours already";
    if (!refused.empty()) {
        client.send(WebMessage{false, errorMessage("not taken over: " + refused)});
        return;
    }
    // Changed before view, so that a doors message sent from there already names the new holder.
    // The sendDoors at the end serves the case where view had nothing to do.
    DoorSysops& at = sysops_[pid];
    at.takenOverFrom = holder;
    at.answeredBy = client.name;
    view(id, pid);
    sendDoors();
}

// The old view is left before the new door is looked up, so a door that is missing or cannot be
// reached leaves the browser viewing none.
void WebConsole::view(int id, pid_t pid)
{
    takenFrom_.erase(id);
    Client& client = clients_[id];
    if (client.viewing == pid && links_.count(pid) != 0) return;
    leave(id);
    const RunningDoor* running = door(pid);
    if (running == nullptr) {
        // An alert's link to a door that has ended: when, and how its page ended.
        client.send(WebMessage{false, ended_.count(pid) != 0
                                          ? endedNotice(pid)
                                          : errorMessage(noDoorOfYours(pid))});
        return;
    }
    auto link = links_.find(pid);
    // An ended link may still wait here for the erase that linkEnded posted; a new view does not
    // wait for it and makes another.
    if (link != links_.end() && link->second->fanOut().end() != DoorFanOut::End::None) {
        links_.erase(link);
        link = links_.end();
    }
    if (link == links_.end()) {
        // One link serves all who view the door; the first of them makes it, and it enters links_
        // only once it is open.
        auto made = std::make_shared<DoorLink>(
            io_, pid, [this](pid_t ended) { linkEnded(ended); }, [this, pid] { return endedNotice(pid); });
        std::string error;
        if (!made->open(running->socketPath, error)) {
            client.send(WebMessage{false, errorMessage(error)});
            return;
        }
        link = links_.emplace(pid, std::move(made)).first;
    }
    client.viewing = pid;
    link->second->fanOut().join(id, client.send);
    sendDoors();
}

// Zeroes viewing first, so that the doors message no longer counts this viewer. The last viewer to
// leave closes the link.
void WebConsole::leave(int id)
{
    Client& client = clients_[id];
    const pid_t pid = client.viewing;
    client.viewing = 0;
    if (pid != 0) sendDoors();
    auto link = links_.find(pid);
    if (link == links_.end()) return;
    link->second->fanOut().leave(id);
    if (link->second->fanOut().empty()) {
        link->second->close();
        links_.erase(link);
    }
}

void WebConsole::linkEnded(pid_t pid)
{
    // The fan-out has told its viewers (taken or ended) and let them go.
    const auto ending = links_.find(pid);
    const bool taken = ending != links_.end() && ending->second->fanOut().end() == DoorFanOut::End::Taken;
    for (auto& [id, client] : clients_) {
        if (client.viewing != pid) continue;
        client.viewing = 0;
        // Remembered so that publish can tell this browser when the terminal lets go.
        if (taken) takenFrom_[id] = pid;
    }
    sendDoors();
    // Erased later: the link is inside its own handler now.
    boost::asio::post(io_, [this, pid] {
        // Looked up again, as view may have put a new link in this place meanwhile; one that has
        // not ended is left alone.
        auto link = links_.find(pid);
        if (link != links_.end() && link->second->fanOut().end() != DoorFanOut::End::None) links_.erase(link);
    });
}

}  // namespace host
