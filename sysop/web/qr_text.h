// A QR code of a text for a terminal: two rows of modules to a line in half blocks, black on
// white whatever the terminal's own colours, with a quiet zone around it (Debian's
// libqrencode makes the code).
#pragma once

#include <string>

namespace host {

// Lines ending in '\n'; empty when the text does not fit in a QR code.
std::string qrText(const std::string& text);

}  // namespace host
