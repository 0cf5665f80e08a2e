// The caller hangs up in each state of the door: the door notices, tells the sysop, ends with
// exit code 0 and leaves no process behind.
#include <gtest/gtest.h>

#include "tests/e2e/door_steps.h"

namespace {

// An ANSI photo larger than the line's buffers, so its display is still going on.
std::string hugePhoto()
{
    std::string photo;
    while (photo.size() < (1u << 20)) photo += "\x1b[2;45H\x1b[1;35mA long photo line\x1b[0m";
    return photo;
}

struct CarrierCase {
    const char* name;
    // Brings the door into the state; false when it never got there.
    bool (*reach)(DoorDirectory&, DoorProcess&);
};

void PrintTo(const CarrierCase& state, std::ostream* out) { *out << state.name; }

const CarrierCase CASES[] = {
    {"WaitingForTheReason", [](DoorDirectory&, DoorProcess& door) { return reachReasonPrompt(door); }},
    {"DuringThePageLight",
     [](DoorDirectory&, DoorProcess& door) {
         return startPage(door) && door.waitFor([&] { return door.callerScreen().foreground(5, 17) == 10; });
     }},
    {"InTheChat", [](DoorDirectory&, DoorProcess& door) { return reachChat(door); }},
    {"DuringAPhoto",
     [](DoorDirectory& directory, DoorProcess& door) {
         if (!reachChat(door, "\r")) return false;
         directory.write("PHOTOS/ONE.ANS", hugePhoto());
         directory.write("PHOTOS/TWO.ANS", hugePhoto());
         door.stopReadingCaller();
         door.typeSysop("/photo\r");
         door.settle(Millis(1000));  // the photo fills the line and the door waits to send more
         return true;
     }},
    {"InTheSysopChat", [](DoorDirectory&, DoorProcess& door) { return reachSysopChat(door); }},
    {"DuringAnUpload", [](DoorDirectory& directory, DoorProcess& door) { return reachUpload(directory, door); }},
    // The shell has the sysop's terminal, and yet the node is not held until he leaves it.
    {"InTheShell", [](DoorDirectory&, DoorProcess& door) { return reachShell(door); }},
};

class CarrierLost : public ::testing::TestWithParam<CarrierCase> {};

TEST_P(CarrierLost, EndsTheDoorWithExitCodeZero)
{
    DoorDirectory directory;
    DoorProcess door(directory, withShell(directory));
    ASSERT_TRUE(GetParam().reach(directory, door)) << door.callerScreen().dump() << door.sysopScreen().dump();
    door.hangUp();
    EXPECT_EQ(door.waitExit(), 0) << door.sysopScreen().dump();
    EXPECT_TRUE(door.sysopScreen().contains(CARRIER_DROPPED)) << door.sysopScreen().dump();
    EXPECT_TRUE(door.consoleRestored());
    EXPECT_TRUE(strayProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryState, CarrierLost, ::testing::ValuesIn(CASES),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
