/*
 * Keeps the connections in a map by id with the time each was last active, and makes room by
 * running the close callback of the least recently active one.
 */
#include "sysop/web/connection_cap.h"

#include <algorithm>

namespace host {

int ConnectionCap::add(std::function<void()> shed, Clock::time_point now)
{
    // Stops on an empty map too, so a limit of 0 does not loop forever.
    while (connections_.size() >= limit_ && shedOldest()) {
    }
    const int id = next_++;
    connections_[id] = Connection{std::move(shed), now};
    return id;
}

void ConnectionCap::touch(int id, Clock::time_point now)
{
    auto it = connections_.find(id);
    if (it != connections_.end()) it->second.active = now;
}

bool ConnectionCap::shedOldest()
{
    auto oldest = std::min_element(connections_.begin(), connections_.end(),
                                   [](const auto& a, const auto& b) { return a.second.active < b.second.active; });
    if (oldest == connections_.end()) return false;
    // Moved out first, since the erase destroys the stored one.
    std::function<void()> shed = std::move(oldest->second.shed);
    connections_.erase(oldest);
    shed();  // may remove others of its own; it is out of the map already
    return true;
}

}  // namespace host
