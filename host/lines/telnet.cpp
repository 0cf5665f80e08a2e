// Telnet decoding (RFC 854), option negotiation (RFC 855, the Q method of RFC 1143 for the
// options of RFCs 856, 857, 858 and 1091) and encoding.
#include "host/lines/telnet.h"

namespace host {

using namespace telnet;

namespace {

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr uint8_t NUL = 0;

bool weWill(uint8_t option)
{
    return option == OPTION_BINARY || option == OPTION_ECHO || option == OPTION_SGA;
}

bool heMay(uint8_t option)
{
    return option == OPTION_BINARY || option == OPTION_SGA;
}

void reply(std::string& replies, uint8_t verb, uint8_t option)
{
    replies.push_back(static_cast<char>(IAC));
    replies.push_back(static_cast<char>(verb));
    replies.push_back(static_cast<char>(option));
}

void ask(TelnetState& state, std::string& replies, uint8_t verb, uint8_t option)
{
    (verb == WILL ? state.us : state.him)[option] = TelnetOption::WantYes;
    reply(replies, verb, option);
}

void subnegotiate(std::string& replies, uint8_t option, uint8_t request)
{
    for (uint8_t byte : {IAC, SB, option, request, IAC, SE}) replies.push_back(static_cast<char>(byte));
}

// RFC 1143: an offer (WILL, or DO for our side) is answered only when it changes the state;
// an offer refused once is not answered again.
void receiveEnable(TelnetOption& side, bool supported, uint8_t agree, uint8_t refuse, uint8_t option, std::string& replies)
{
    switch (side) {
    case TelnetOption::No:
        side = supported ? TelnetOption::Yes : TelnetOption::Refused;
        reply(replies, supported ? agree : refuse, option);
        break;
    case TelnetOption::WantYes:
        side = TelnetOption::Yes;  // the answer to our own request
        if (agree == DO && option == OPTION_TTYPE) subnegotiate(replies, OPTION_TTYPE, TTYPE_SEND);
        break;
    case TelnetOption::Yes:
    case TelnetOption::Refused:
        break;
    }
}

void receiveDisable(TelnetOption& side, uint8_t acknowledge, uint8_t option, std::string& replies)
{
    switch (side) {
    case TelnetOption::Yes:
        side = TelnetOption::No;
        reply(replies, acknowledge, option);
        break;
    case TelnetOption::WantYes:
        side = TelnetOption::No;  // our request refused
        break;
    case TelnetOption::Refused:
        side = TelnetOption::No;  // the caller has given up the request
        break;
    case TelnetOption::No:
        break;
    }
}

void negotiate(TelnetState& state, uint8_t command, uint8_t option, std::string& replies)
{
    switch (command) {
    case WILL:
        receiveEnable(state.him[option], heMay(option), DO, DONT, option, replies);
        break;
    case WONT:
        receiveDisable(state.him[option], DONT, option, replies);
        break;
    case DO:
        receiveEnable(state.us[option], weWill(option), WILL, WONT, option, replies);
        break;
    default:
        receiveDisable(state.us[option], WONT, option, replies);
        break;
    }
}

void deliver(TelnetState& state, uint8_t byte, std::string& data)
{
    // CR LF and CR NUL are one end of line (RFC 854); a relayed program in BINARY has its bytes.
    if (state.afterCr) {
        state.afterCr = false;
        bool binary = state.relaying && state.him[OPTION_BINARY] == TelnetOption::Yes;
        if ((byte == LF || byte == NUL) && !binary) return;
    }
    data.push_back(static_cast<char>(byte));
    state.afterCr = byte == CR;
}

// The byte after IAC outside a subnegotiation.
void command(TelnetState& state, uint8_t byte, std::string& data)
{
    state.parse = TelnetParse::Data;
    if (byte == IAC) {
        deliver(state, IAC, data);
    } else if (byte == SB) {
        state.parse = TelnetParse::Subnegotiation;
    } else if (byte >= WILL) {
        state.command = byte;
        state.parse = TelnetParse::Command;
    }
    // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE and non-commands carry no data.
}

}  // namespace

void telnetOpen(TelnetState& state, std::string& replies)
{
    ask(state, replies, WILL, OPTION_ECHO);
    ask(state, replies, WILL, OPTION_SGA);
    ask(state, replies, DO, OPTION_SGA);
    ask(state, replies, WILL, OPTION_BINARY);
    ask(state, replies, DO, OPTION_BINARY);
}

void telnetAskTerminalType(TelnetState& state, std::string& replies)
{
    ask(state, replies, DO, OPTION_TTYPE);
}

void telnetDecode(TelnetState& state, std::span<const uint8_t> received, std::string& data, std::string& replies)
{
    for (uint8_t byte : received) {
        switch (state.parse) {
        case TelnetParse::Data:
            if (byte == IAC)
                state.parse = TelnetParse::Iac;
            else
                deliver(state, byte, data);
            break;
        case TelnetParse::Iac:
            command(state, byte, data);
            break;
        case TelnetParse::Command:
            state.parse = TelnetParse::Data;
            negotiate(state, state.command, byte, replies);
            break;
        case TelnetParse::Subnegotiation:
            // None of our options has a subnegotiation: its contents are dropped, not kept, so
            // one of any length costs nothing, and none of it becomes the caller's data.
            if (byte == IAC) state.parse = TelnetParse::SubnegotiationIac;
            break;
        case TelnetParse::SubnegotiationIac:
            if (byte == SE) {
                state.parse = TelnetParse::Data;
            } else if (byte == IAC) {
                state.parse = TelnetParse::Subnegotiation;  // an FFh inside the parameters
            } else {
                // An unterminated subnegotiation: the command that interrupts it counts.
                command(state, byte, data);
            }
            break;
        }
    }
}

void telnetEncode(uint8_t byte, std::string& wire)
{
    wire.push_back(static_cast<char>(byte));
    if (byte == IAC) wire.push_back(static_cast<char>(IAC));
}

}  // namespace host
