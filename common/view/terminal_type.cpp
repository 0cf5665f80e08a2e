// The terminfo lookup on its own: <term.h> defines macros (bell, lines, columns) that would
// clash with the curses screen's names.
#include "common/view/terminal_type.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

namespace host {

bool terminalTypeKnown(int fd, std::string& reason)
{
    const char* term = std::getenv("TERM");
    if (term == nullptr || term[0] == '\0') {
        reason = "the terminal type is unknown: TERM is not set";
        return false;
    }
    TERMINAL* current = cur_term;  // a screen already open keeps its own
    int status = 0;
    const bool known = setupterm(term, fd, &status) == OK;
    if (known) del_curterm(cur_term);
    set_curterm(current);
    if (!known) reason = std::string("the terminal type is unknown: no terminal description for TERM=") + term;
    return known;
}

}  // namespace host
