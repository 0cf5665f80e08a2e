/*
 * Signs a browser in by a session id it already holds, or trades a pairing code for a new session,
 * and keeps sessions and pages in the state file. start() must come first, as it sets the path and
 * the token hash that save() writes. save() rewrites the whole file from the members, and a failed
 * write is logged without undoing the sign-in.
 */
#include "sysop/web/web_sign_in.h"

#include "common/log_line.h"
#include "sysop/web/web_state.h"

namespace host {

bool sysopName(std::string_view name)
{
    if (name.empty() || name.size() > 32) return false;
    for (char ch : name) {
        // The cast keeps bytes from 0x80 up, negative where char is signed, from passing for
        // control characters, so UTF-8 names are accepted.
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return false;
    }
    return true;
}

bool WebSignIn::start(std::string statePath, const std::string& token, int64_t now, std::string& error)
{
    path_ = std::move(statePath);
    tokenHash_ = sha256Hex(token);
    WebState state;
    // Returns before save(), so a state file that could not be loaded is not overwritten here.
    if (!loadWebState(path_, state, error)) return false;
    // With another token's hash the sessions stay behind, and the save() below writes the file
    // without them; the pages are carried over either way.
    if (state.tokenHash == tokenHash_) sessions_.restore(std::move(state.sessions), now);
    pages_ = std::move(state.pages);
    save();
    return true;
}

WebSignIn::Result WebSignIn::withSession(std::string_view session, int64_t now)
{
    std::optional<std::string> name = sessions_.signIn(session, now);
    if (!name) return Result{false, {}, {}, "this browser's session is unknown or has ended"};
    // signIn() has moved the last-seen time; unsaved, a restart would count the idle week from an
    // older one.
    save();
    return Result{true, std::string(session), *name, {}};
}

WebSignIn::Result WebSignIn::withCode(std::string_view code, int64_t now)
{
    std::optional<std::string> name = codes_.take(code, now);
    if (!name) return Result{false, {}, {}, "the pairing code is wrong, used or older than 10 minutes"};
    std::string session = sessions_.open(*name, now);
    if (session.empty()) return Result{false, {}, {}, "no random bytes for a session; try again"};
    save();
    return Result{true, session, *name, {}};
}

void WebSignIn::endAll(const std::string& token)
{
    // Must be set before save(): under the old hash, the next start() would drop the sessions
    // paired since.
    tokenHash_ = sha256Hex(token);
    sessions_.clear();
    save();
}

size_t WebSignIn::unpair(std::string_view name)
{
    const size_t ended = sessions_.unpair(name);
    if (ended > 0) save();
    return ended;
}

void WebSignIn::keepPages(const PageBook& book)
{
    pages_.assign(book.pages().begin(), book.pages().end());
    save();
}

void WebSignIn::save()
{
    std::string error;
    if (saveWebState(path_, WebState{tokenHash_, sessions_.records(), pages_}, error)) {
        // Forgetting the error after a good write lets the same trouble be logged again if it
        // returns, while repeats in between stay silent.
        saidError_.clear();
    } else if (error != saidError_) {
        writeLogLine(err_, error + "; the paired browsers will pair again after a restart");
        saidError_ = error;
    }
}

}  // namespace host
