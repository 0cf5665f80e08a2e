// quendrix: builds the machine from the environment and runs the door on it; `quendrix
// attach` is the sysop's client of a door's socket console.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/main_line.h"
#include "door/door.h"
#include "host/attach/attach_client.h"
#include "host/attach/door_registry.h"
#include "host/machine.h"
#include "host/signals.h"
#include "host/usage.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--help") {
        std::cout << host::usageText();
        return 0;
    }
    host::installSignalHandlers();
    if (argc > 1 && std::string_view(argv[1]) == "attach") {
        host::AttachOptions options{host::doorDirectory(std::getenv("XDG_RUNTIME_DIR"))};
        return host::attachCommand(std::vector<std::string>(argv + 2, argv + argc), options, std::cin, std::cout,
                                   std::cerr);
    }
    std::string error;
    host::MachineSettings settings;
    std::unique_ptr<host::HostMachine> machine;
    if (host::readMachineSettings(std::getenv, settings, error)) {
        machine = host::HostMachine::build(settings, std::vector<std::string>(argv + 1, argv + argc), error);
    }
    if (!machine) {
        std::cerr << "quendrix: " << error << '\n';
        return 1;
    }
    Door door(machine->pc());
    int code = 0;
    try {
        mainLine(door);
    } catch (const pc::ProgramEnd& end) {
        code = end.code;
    }
    return machine->finish(machine->pc().runExitChain(code));
}
