#pragma once

namespace referee {

// SIGINT, SIGTERM and SIGHUP ask the referee to stop. The handler only
// records the request and wakes every wait through a pipe, so that the
// referee can end its games and clean up its children in order.
void install_termination_handlers();

// Whether a stop was requested, and which signal asked for it (0: none).
bool termination_requested();
int termination_signal();

// A descriptor that becomes readable once a stop was requested; -1 before
// the handlers are installed.
int termination_fd();

}  // namespace referee
