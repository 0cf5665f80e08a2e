// quendrix: builds the machine from the environment and runs the door on it; `quendrix
// attach` is the sysop's client of a door's socket console, `quendrix web` its web console.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/main_line.h"
#include "door/door.h"
#include "sysop/attach/attach_client.h"
#include "common/door_registry.h"
#include "common/error_line.h"
#include "common/log_line.h"
#include "common/hangup.h"
#include "host/machine.h"
#include "common/signals.h"
#include "host/usage.h"
#include "sysop/web_program.h"

int main(int argc, char** argv)
{
    // Before the signal handlers' pipe: the door's own descriptors are no caller's.
    // The web console is a program of its own, started before this one's handlers exist.
    if (argc > 1 && std::string_view(argv[1]) == "web") {
        return host::runWebProgram(std::vector<std::string>(argv + 2, argv + argc), std::cerr);
    }
    std::vector<int> inherited = host::inheritedDescriptors();
    host::installSignalHandlers();
    if (argc > 1 && std::string_view(argv[1]) == "attach") {
        host::AttachOptions options{host::doorDirectories(std::getenv)};
        return host::attachCommand(std::vector<std::string>(argv + 2, argv + argc), options, std::cin, std::cout,
                                   std::cerr);
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string unknown;
    switch (host::commandRequest(arguments, unknown)) {
    case host::CommandRequest::Help: std::cout << host::usageText(); return 0;
    case host::CommandRequest::Version: std::cout << host::versionText(); return 0;
    case host::CommandRequest::UnknownOption:
        if (!host::errorOutputReachesCaller(std::getenv, STDERR_FILENO)) {
            host::writeLogLine(std::cerr, "unknown option " + unknown);
            std::cerr << host::usageLines();
        }
        return 1;
    case host::CommandRequest::Door: break;
    }
    std::string error;
    host::MachineSettings settings;
    std::unique_ptr<host::HostMachine> machine;
    if (host::readMachineSettings(std::getenv, settings, error)) {
        host::writeErrorLines(std::getenv, settings.warning, STDERR_FILENO);
        settings.inherited = std::move(inherited);
        machine = host::HostMachine::build(settings, std::move(arguments), error);
    }
    if (!machine) {
        // A signal while a line waited for its caller ends the door as in every other state,
        // a hang-up as one.
        if (host::terminateSignal() != 0) host::endBySignal(host::terminateSignal());
        if (host::hangupCount() != 0) host::endBySignal(SIGHUP);
        host::writeErrorLines(std::getenv, error + "\n", STDERR_FILENO);
        return 1;
    }
    Door door(machine->pc());
    int code = 0;
    try {
        mainLine(door);
    } catch (const pc::ProgramEnd& end) {
        code = end.code;
    }
    code = machine->pc().runExitChain(code);
    machine->putBack();
    host::writeErrorLines(std::getenv, host::doorErrorText(machine->pc().standardError()), STDERR_FILENO);
    return machine->finish(code);
}
