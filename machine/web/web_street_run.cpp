// street_run (host/street_run.h) in the web tree: the page's front end in place of the window's. A page
// has no command line: its address takes the command line's place (machine/web/web_query.h), so argc and
// argv are not read, and a program's main() is the same in both builds.
#include "host/street_run.h"

#include "machine/web/web_frontend.h"

int street_run(int, char**, const char* name, void (*entry)()) { return web_frontend_main(name, entry); }
