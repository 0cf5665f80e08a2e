// The local console on a Unix socket, for a door that no terminal of the sysop's stands
// behind: a sysop's attach client connects at any time, sees the screen as the terminal view
// draws it and types into the local keyboard; it may leave and come back without the call
// noticing. While none is attached no local key arrives and nothing is drawn. Only the door's
// own user and root may attach: the socket is 0600 and every peer's uid is checked.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/attach_protocol.h"
#include "common/door_registry.h"
#include "common/view/screen_renderer.h"
#include "pc/attachments.h"

namespace host {

class SocketConsole final : public pc::View {
public:
    // Listens at path; a socket left there by a door that ended is replaced. Publishes the
    // door as starting beside it. nullptr and the reason when it cannot.
    static std::unique_ptr<SocketConsole> open(const std::string& path, std::string& error);
    ~SocketConsole() override;
    SocketConsole(const SocketConsole&) = delete;
    SocketConsole& operator=(const SocketConsole&) = delete;

    void present(const pc::VideoState& video, bool scrollLock) override;
    void readKeys(pc::Keyboard& keyboard) override;
    pc::WaitHandle waitHandle() const override;
    bool watched() const override { return attached(); }
    void tone(uint16_t hz) override;
    // The socket has no terminal to hand to a child: nothing to do.
    void stepAside() override {}
    void comeBack() override {}
    // Hangs up on the client and removes the socket and what the door published.
    void restore() override;

    // Rings the attached client's bell (the page has started).
    void ringBell();
    // Rewrites the file beside the socket that `quendrix attach --list` reads, saying too
    // whether a client holds the console (the web console hears that a terminal let go).
    void publish(const DoorInfo& info);
    // The latest reply a console sent, taken once; forgetReply drops one sent before the page.
    bool takeReply(pc::SysopReply& reply);
    void forgetReply() { reply_.reset(); }

    bool attached() const { return clientFd_ >= 0; }

private:
    SocketConsole() = default;
    void acceptWaiting();
    void readClient();
    // Hands the client's messages to the keyboard, in order, while it has room.
    void deliver(pc::Keyboard& keyboard);
    void send(AttachMessageType type, std::string_view payload = {});
    // Writes what the socket takes; true when nothing is left.
    bool flush();
    // The wait set wakes for the client's room too while it holds output.
    void watchClientWriting(bool writing);
    void dropClient();

    int listenFd_ = -1;
    int clientFd_ = -1;
    // An epoll set of the listening socket and the client: readable when either is, so the
    // machine sleeps on both and the console accepts only when someone connects.
    int waitSet_ = -1;
    std::string path_;
    dev_t device_ = 0;  // the socket's file, so only it is removed
    ino_t inode_ = 0;
    ScreenRenderer renderer_;
    AttachReader reader_;
    std::optional<uint16_t> heldKey_;  // a key the full keyboard buffer could not take yet
    std::optional<pc::SysopReply> reply_;
    std::string output_;
    uint16_t toneHz_ = 0;
    bool watchingWrites_ = false;
    bool restored_ = false;
    // What the door published last, written again whenever a client comes or goes.
    DoorInfo published_;
};

}  // namespace host
