// A terminal screen rebuilt from the bytes a terminal would receive, by libvterm.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

class VtScreen {
public:
    // altScreen false: the alternate screen is ignored, so what was drawn on it stays to be read
    // after the program has left it.
    VtScreen(int rows, int columns, bool altScreen = true);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    // Bytes as a UTF-8 terminal receives them.
    void feedUtf8(std::string_view bytes);
    // Bytes as a CP437 ANSI terminal receives them: controls act, the rest are CP437 glyphs.
    void feedCp437(std::string_view bytes);

    // 1-based column and row. The glyph as UTF-8 ("" for an empty cell).
    std::string glyph(int column, int row) const;
    // The row's text, empty cells as blanks, trailing blanks removed.
    std::string rowText(int row) const;
    bool contains(std::string_view text) const;
    // PC colour numbers 0-15 (bright from an indexed colour 8-15 or from bold), background 0-7.
    int foreground(int column, int row) const;
    int background(int column, int row) const;
    bool blink(int column, int row) const;
    int cursorColumn() const;
    int cursorRow() const;
    bool cursorVisible() const { return cursorVisible_; }
    int bells() const { return bells_; }
    std::string dump() const;

private:
    friend struct VtCallbacks;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
    bool cursorVisible_ = true;
    int bells_ = 0;
};
