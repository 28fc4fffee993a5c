// street_run in the web tree: the page's front end in place of the window's.
#include "machine/web/web_frontend.h"

int street_run(int, char**, const char* name, void (*entry)()) { return web_frontend_main(name, entry); }
