#pragma once

#include <string>
#include <string_view>

#include "driver/match_driver.h"

// Handles one message (its text, without terminator) and returns the reply
// to write: "READYOK", "BESTSHOT ..." or empty for none. Unknown commands and
// messages with a missing argument change nothing further and get no reply.
std::string handle_message(std::string_view message, MatchDriver& driver);

// The "BESTSHOT %f %f %d" reply for a shot.
std::string format_best_shot(const BestShot& shot);

// Reads messages from `in_fd` until its end or a failed read, handles each in
// order and writes each reply to `out_fd` with one write. An unterminated
// message is handled once nothing more arrives for kPartialWaitMs. Returns
// the exit status: 0, or 1 after a reply could not be written (a message
// then goes to standard error). Writes interrupted by a signal, or that
// would block, are retried; the caller ignores SIGPIPE so that a reader
// that is gone shows as a failed write.
int run_command_loop(int in_fd, int out_fd, MatchDriver& driver);

constexpr int kPartialWaitMs = 50;
