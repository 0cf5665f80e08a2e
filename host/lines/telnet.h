// The telnet protocol of a line, as a pure codec: bytes in, the caller's data out, the
// answers to the caller's negotiation queued for sending. No I/O, so it is table-tested and
// fuzzed. Options are negotiated with the Q method of RFC 1143, which never loops.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace host {

namespace telnet {
inline constexpr uint8_t IAC = 255;
inline constexpr uint8_t DONT = 254;
inline constexpr uint8_t DO = 253;
inline constexpr uint8_t WONT = 252;
inline constexpr uint8_t WILL = 251;
inline constexpr uint8_t SB = 250;
inline constexpr uint8_t SE = 240;

inline constexpr uint8_t OPTION_BINARY = 0;
inline constexpr uint8_t OPTION_ECHO = 1;
inline constexpr uint8_t OPTION_SGA = 3;
inline constexpr uint8_t OPTION_TTYPE = 24;
inline constexpr uint8_t TTYPE_SEND = 1;
}  // namespace telnet

// One side of one option. WANTNO never arises: this side only ever asks to enable. Refused
// is No once this side has said no: the same request again gets no answer, so a caller who
// repeats it cannot make the door talk without end.
enum class TelnetOption : uint8_t { No, Yes, WantYes, Refused };

enum class TelnetParse : uint8_t { Data, Iac, Command, Subnegotiation, SubnegotiationIac };

struct TelnetState {
    std::array<TelnetOption, 256> us{};   // options this side performs (WILL/WONT)
    std::array<TelnetOption, 256> him{};  // options the caller performs (DO/DONT)
    TelnetParse parse = TelnetParse::Data;
    uint8_t command = 0;          // WILL, WONT, DO or DONT awaiting its option byte
    bool afterCr = false;         // a CR was delivered; an LF or NUL right after it is its tail
    // A program's bytes are relayed: an end of line's tail is dropped only outside BINARY, as
    // RFC 854 has it. The door's own text takes CR LF and CR NUL as one CR in any mode, as
    // clients in BINARY still send them for Enter.
    bool relaying = false;
};

// The server's opening, sent as soon as the caller connects: WILL ECHO, WILL SGA, DO SGA,
// WILL BINARY, DO BINARY.
void telnetOpen(TelnetState& state, std::string& replies);

// Asks for the caller's terminal type (RFC 1091); a caller who agrees is sent SEND, and its
// answer, a subnegotiation, is dropped with the others.
void telnetAskTerminalType(TelnetState& state, std::string& replies);

// Takes received bytes: the caller's data is appended to data, answers to replies. Any
// sequence may be split across calls.
void telnetDecode(TelnetState& state, std::span<const uint8_t> received, std::string& data, std::string& replies);

// Appends one data byte as it goes on the wire (FFh doubled).
void telnetEncode(uint8_t byte, std::string& wire);

}  // namespace host
