// A text field of at most N bytes of code page 437: every assignment keeps the first N.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

template <size_t N>
class BoundedText {
public:
    static constexpr size_t CAPACITY = N;

    BoundedText() = default;
    BoundedText(std::string_view text) { assign(text); }  // NOLINT: texts convert like strings
    BoundedText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }

    void assign(std::string_view text)
    {
        length_ = std::min(text.size(), N);
        std::copy_n(text.begin(), length_, bytes_.begin());
    }
    // Appends what fits; the rest is lost.
    void append(std::string_view text)
    {
        size_t room = std::min(text.size(), N - length_);
        std::copy_n(text.begin(), room, bytes_.begin() + length_);
        length_ += room;
    }
    void push_back(char ch) { append(std::string_view(&ch, 1)); }
    void clear() { length_ = 0; }
    // Keeps the first count bytes.
    void truncate(size_t count) { length_ = std::min(count, length_); }
    void erase(size_t position, size_t count = 1)
    {
        if (position >= length_) return;
        count = std::min(count, length_ - position);
        std::copy(bytes_.begin() + position + count, bytes_.begin() + length_, bytes_.begin() + position);
        length_ -= count;
    }

    std::string_view view() const { return {bytes_.data(), length_}; }
    operator std::string_view() const { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }
    size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    bool full() const { return length_ == N; }
    char operator[](size_t i) const { return bytes_[i]; }
    char back() const { return bytes_[length_ - 1]; }

    friend bool operator==(const BoundedText& a, std::string_view b) { return a.view() == b; }

private:
    std::array<char, N> bytes_{};
    size_t length_ = 0;
};
