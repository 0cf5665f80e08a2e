// quendrix-web: the web console, a program of its own so that the door's binary maps no TLS,
// HTTP or JSON library. `quendrix web ARGS` starts it with ARGS.
#include <cstdlib>
#include <iostream>

#include "common/door_registry.h"
#include "common/signals.h"
#include "sysop/web/web_command.h"

int main(int argc, char** argv)
{
    host::installSignalHandlers();
    host::WebEnvironment environment{host::doorDirectories(std::getenv), std::getenv("XDG_CONFIG_HOME"),
                                     std::getenv("HOME")};
    return host::webCommand(std::vector<std::string>(argv + 1, argv + argc), environment, std::cout, std::cerr);
}
