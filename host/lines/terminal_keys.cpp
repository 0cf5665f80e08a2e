// The syntax of ECMA-48 (ESC [, parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, a final
// byte 40h-7Eh), which every key sequence of xterm, PuTTY (in each of its keyboard modes, SCO's
// ESC [ M .. ESC [ { among them), the Linux console and a VT100 follows, and a cursor position
// report too.
#include "host/lines/terminal_keys.h"

namespace host {

namespace {

constexpr uint8_t ESC = 0x1B;

bool isFinal(uint8_t byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

bool isParameterOrIntermediate(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x3F;
}

void hold(TerminalKeys& state, uint8_t byte, KeyParse next)
{
    state.held[state.length++] = static_cast<char>(byte);
    state.parse = next;
}

void dropSequence(TerminalKeys& state)
{
    state.length = 0;
    state.parse = KeyParse::Data;
}

void take(TerminalKeys& state, uint8_t byte, std::string& data);

// The byte shows that what is held is no sequence: both reach the door, the byte afresh
// (it may start a sequence of its own).
void giveUp(TerminalKeys& state, uint8_t byte, std::string& data)
{
    releaseTerminalKeys(state, data);
    take(state, byte, data);
}

void take(TerminalKeys& state, uint8_t byte, std::string& data)
{
    switch (state.parse) {
    case KeyParse::Data:
        if (byte == ESC)
            hold(state, byte, KeyParse::Escape);
        else
            data.push_back(static_cast<char>(byte));
        return;
    case KeyParse::Escape:
        if (byte == '[')
            hold(state, byte, KeyParse::ControlSequence);
        else if (byte == 'O')
            hold(state, byte, KeyParse::SingleShift);
        else
            giveUp(state, byte, data);
        return;
    case KeyParse::ControlSequence:
    case KeyParse::SingleShift:
        if (state.parse == KeyParse::ControlSequence && state.length == 2 && byte == '[')
            hold(state, byte, KeyParse::LinuxFunctionKey);
        else if (isFinal(byte))
            dropSequence(state);
        else if (isParameterOrIntermediate(byte) && state.length < MAX_KEY_SEQUENCE)
            hold(state, byte, state.parse);
        else
            giveUp(state, byte, data);
        return;
    case KeyParse::LinuxFunctionKey:
        if (isFinal(byte))
            dropSequence(state);
        else
            giveUp(state, byte, data);
        return;
    }
}

}  // namespace

void dropTerminalKeys(TerminalKeys& state, std::span<const uint8_t> received, std::string& data)
{
    for (uint8_t byte : received) take(state, byte, data);
}

void releaseTerminalKeys(TerminalKeys& state, std::string& data)
{
    data.append(state.held.data(), state.length);
    dropSequence(state);
}

}  // namespace host
