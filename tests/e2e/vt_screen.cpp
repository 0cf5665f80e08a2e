// libvterm behind VtScreen; colours are turned back into PC colour numbers for comparison.
#include "tests/e2e/vt_screen.h"

#include <vterm.h>

#include <stdexcept>

#include "common/view/cp437.h"

namespace {

// ANSI colour index -> PC colour number.
constexpr int ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// libvterm calls back through plain C function pointers, so these are static functions that get
// their VtScreen from the user pointer given at registration. VtScreen names this struct a friend
// because both functions write its private state. The returned 1 tells libvterm that the event was
// handled.
struct VtCallbacks {
    static int setTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtScreen*>(user)->cursorVisible_ = value->boolean != 0;
        return 1;
    }
    static int bell(void* user)
    {
        ++static_cast<VtScreen*>(user)->bells_;
        return 1;
    }
};

VtScreen::VtScreen(int rows, int columns, bool altScreen) : rows_(rows), columns_(columns)
{
    vt_ = vterm_new(rows, columns);
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    // feedCp437 also hands over UTF-8, so without this mode each of its multi-byte glyphs would be
    // read as several characters.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer and not a copy, so the table must outlive each screen, hence
    // static. The callbacks left null are skipped.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = &VtCallbacks::setTermProp;
        c.bell = &VtCallbacks::bell;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, altScreen ? 1 : 0);
    // The hard reset comes last: libvterm needs one before the screen is used, and the properties
    // it reports then already reach the callbacks.
    vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::feedUtf8(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void VtScreen::feedCp437(std::string_view bytes)
{
    // Controls and printable ASCII pass unchanged, which keeps escape sequences whole. Another
    // byte becomes one character: 0xC4 turns into U+2500, a horizontal line. No state is kept here
    // between calls, and libvterm remembers a half-read sequence, so the input may be split
    // anywhere.
    std::string utf8;
    for (char c : bytes) {
        auto byte = static_cast<uint8_t>(c);
        // A CP437 ANSI terminal acts on these controls and shows every other byte as a glyph.
        bool control = byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 27;
        if (control || (byte >= 0x20 && byte < 0x7F)) {
            utf8 += c;
        } else {
            host::appendUtf8(utf8, host::cp437ToUnicode(byte));
        }
    }
    feedUtf8(utf8);
}

std::string VtScreen::glyph(int column, int row) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    std::string out;
    // A cell holds a base character and its combining marks, ended by a zero unless the array is
    // full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) host::appendUtf8(out, cell.chars[i]);
    return out;
}

std::string VtScreen::rowText(int row) const
{
    std::string out;
    for (int column = 1; column <= columns_; ++column) {
        std::string g = glyph(column, row);
        out += g.empty() ? " " : g;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool VtScreen::contains(std::string_view text) const
{
    for (int row = 1; row <= rows_; ++row) {
        // Rows are searched one at a time, so a text that wraps onto the next row is not found.
        if (rowText(row).find(text) != std::string::npos) return true;
    }
    return false;
}

int VtScreen::foreground(int column, int row) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return cell.attrs.bold ? 15 : 7;
    if (!VTERM_COLOR_IS_INDEXED(&cell.fg)) return -1;
    int index = cell.fg.indexed.idx;
    if (index >= 16) return -1;
    // ANSI and PC numbers swap red and blue. Index 1 gives 4, index 9 gives 4 | 8 = 12, and index
    // 1 in bold gives 12 too.
    int pc = ANSI_TO_PC[index & 7] | (index & 8);
    return cell.attrs.bold ? (pc | 8) : pc;
}

int VtScreen::background(int column, int row) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return 0;
    if (!VTERM_COLOR_IS_INDEXED(&cell.bg) || cell.bg.indexed.idx >= 16) return -1;
    // The bright bit is dropped: index 9 gives 4, as index 1 does.
    return ANSI_TO_PC[cell.bg.indexed.idx & 7];
}

bool VtScreen::blink(int column, int row) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.attrs.blink != 0;
}

int VtScreen::cursorColumn() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int VtScreen::cursorRow() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

std::string VtScreen::dump() const
{
    std::string out;
    for (int row = 1; row <= rows_; ++row) out += rowText(row) + "\n";
    return out;
}
