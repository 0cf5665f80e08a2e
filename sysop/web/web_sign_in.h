// How a browser signs in to the console: with the session it was given when it paired, or
// with a single-use pairing code. The sessions outlive the console in its state file (the
// pages too, which this keeps there); a new token ends them all.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "sysop/web/page_book.h"
#include "sysop/web/pairing_codes.h"
#include "sysop/web/web_sessions.h"

namespace host {

// A sysop's name as --pair gives it: 1 to 32 bytes, no control characters.
bool sysopName(std::string_view name);
inline constexpr std::string_view DEFAULT_SYSOP = "sysop";

class WebSignIn {
public:
    struct Result {
        bool signedIn = false;
        std::string session;  // the browser's, to keep
        std::string name;
        std::string why;  // when not signed in: for the page and the log
    };

    // Save troubles go to ERR, each once.
    explicit WebSignIn(std::ostream& err) : err_(err) {}

    // Takes the sessions kept at STATE_PATH; those paired under another token are ended.
    bool start(std::string statePath, const std::string& token, int64_t now, std::string& error);
    // A code for the pairing address; empty when the random source fails.
    std::string pairingCode(std::string_view name, int64_t now) { return codes_.issue(name, now); }
    Result withSession(std::string_view session, int64_t now);
    Result withCode(std::string_view code, int64_t now);
    // The token has changed: every browser pairs again.
    void endAll(const std::string& token);
    // The sysop NAME's browsers pair again; how many sessions ended.
    size_t unpair(std::string_view name);
    // The pages, kept in the same file.
    const std::vector<PageRecord>& keptPages() const { return pages_; }
    void keepPages(const PageBook& book);

private:
    void save();

    std::ostream& err_;
    std::string path_;
    std::string tokenHash_;
    WebSessions sessions_;
    std::vector<PageRecord> pages_;
    PairingCodes codes_;
    std::string saidError_;
};

}  // namespace host
