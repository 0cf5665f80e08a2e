// The console's WebSocket messages in JSON: what the server tells the page, and the page's
// requests read with every field checked. Every text goes out as a JSON string, for the page
// to show as text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/attach/door_registry.h"
#include "host/web/page_book.h"

namespace host {

// Longer than this, a request of the page's is refused with an error.
inline constexpr size_t REQUEST_MAX = 4096;
// Key Enter, as the door's keyboard has it.
inline constexpr uint16_t ENTER_KEY = 0x1C0D;

std::string doorsMessage(const std::vector<RunningDoor>& doors);
std::string pagesMessage(const PageBook& book);
// {"type":"viewing"|"taken"|"ended","pid":N}
std::string doorMessage(std::string_view type, pid_t pid);
std::string errorMessage(std::string_view text);

enum class RequestKind { View, Leave, Answer, Key, ScrollLock };

struct PageRequest {
    RequestKind kind = RequestKind::Leave;
    pid_t pid = 0;
    uint16_t code = 0;
};

// False with what is wrong, for an error message.
bool parseRequest(std::string_view text, PageRequest& request, std::string& error);

}  // namespace host
