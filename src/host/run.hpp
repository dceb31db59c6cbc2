// Start-up: the context on its own thread, then the window application.
#pragma once

namespace parvo {

// Returns when the window is gone; on a start-up failure it reports on the
// standard error stream and ends the process instead.
void run();

// The executable's entry; reads no argument.
int program_main();

}  // namespace parvo
