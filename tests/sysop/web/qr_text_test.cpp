/*
 * Checks the QR code that qrText() draws in half blocks against the modules libqrencode gives for
 * the same address. modulesDrawn() turns the text back into rows of dark and light, and the test
 * compares each module, quiet zone included.
 */
#include "sysop/web/qr_text.h"

#include <qrencode.h>

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// The modules the half blocks draw, each line two rows: true for a dark one.
std::vector<std::vector<bool>> modulesDrawn(const std::string& text)
{
    std::vector<std::vector<bool>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string colours = "\x1b[30;47m", reset = "\x1b[0m";
        EXPECT_TRUE(line.starts_with(colours) && line.ends_with(reset)) << "black on white, whatever the terminal's";
        line = line.substr(colours.size(), line.size() - colours.size() - reset.size());
        std::vector<bool> top, bottom;
        for (size_t at = 0; at < line.size();) {
            const bool blank = line[at] == ' ';
            // A blank is one byte, while each block character takes three in UTF-8.
            const std::string cell = line.substr(at, blank ? 1 : 3);
            at += cell.size();
            top.push_back(cell == "\u2588" || cell == "\u2580");
            bottom.push_back(cell == "\u2588" || cell == "\u2584");
        }
        rows.push_back(top);
        rows.push_back(bottom);
    }
    return rows;
}

TEST(QrText, DrawsLibqrencodesModulesInsideAQuietZone)
{
    const std::string address = "https://bbs.example.org:8443/pair#0123456789abcdef0123456789abcdef";
    // Version 0 lets the library take the smallest size that fits. qrText() has to encode with the
    // same level and mode, or the modules differ.
    QRcode* code = QRcode_encodeString(address.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    ASSERT_NE(code, nullptr);
    const std::vector<std::vector<bool>> drawn = modulesDrawn(host::qrText(address));
    const int quiet = 2;
    const int size = code->width + 2 * quiet;
    // A QR code's width is odd, so the last line holds a spare row: 37 modules and the quiet zone
    // make 41 rows, drawn as 21 lines or 42 rows.
    ASSERT_GE(static_cast<int>(drawn.size()), size);
    for (int y = 0; y < size; ++y) {
        ASSERT_EQ(static_cast<int>(drawn[y].size()), size) << y;
        for (int x = 0; x < size; ++x) {
            const int cx = x - quiet, cy = y - quiet;
            const bool dark = cx >= 0 && cy >= 0 && cx < code->width && cy < code->width &&
                              (code->data[cy * code->width + cx] & 1) != 0;
            EXPECT_EQ(drawn[y][x], dark) << x << "," << y;
        }
    }
    QRcode_free(code);
}

}  // namespace
