/*
 * Encodes the text with libqrencode and draws the modules as coloured half-block characters.
 */
#include "sysop/web/qr_text.h"

#include <qrencode.h>

#include <memory>

namespace host {
namespace {

constexpr int QUIET_ZONE = 2;  // modules; phones read it well enough on a dark terminal too

}  // namespace

std::string qrText(const std::string& text)
{
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return {};
    const int width = code->width;
    // Takes coordinates that include the quiet zone; anything outside the code is light. The
    // lowest bit of a module's byte says whether it is dark.
    auto dark = [&](int x, int y) {
        x -= QUIET_ZONE;
        y -= QUIET_ZONE;
        return x >= 0 && y >= 0 && x < width && y < width && (code->data[y * width + x] & 1) != 0;
    };
    const int size = width + 2 * QUIET_ZONE;
    std::string out;
    for (int y = 0; y < size; y += 2) {
        out += "\x1b[30;47m";
        for (int x = 0; x < size; ++x) {
            const bool top = dark(x, y);
            // A width of 21 gives a size of 25, so the last line has no lower row and its bottom
            // half stays light.
            const bool bottom = y + 1 < size && dark(x, y + 1);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += "\x1b[0m\n";
    }
    return out;
}

}  // namespace host
