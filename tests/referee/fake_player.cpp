// A scripted player for the referee's process tests: it misbehaves in the
// way its mode names, records its process ids and, on request, every
// message it receives.
//
//   referee-fake-player MODE [--pid-file F] [--transcript F] [--strict] [--spawn]
//                       [--escape] [--fault-once F]
//
// Modes: play (answers every GO with a fixed shot), exit-at-start,
// exit-at-go, killed-at-go, silent (never answers anything),
// silent-at-go, garbage-at-go, endless-at-go (a reply that never ends),
// concede-at-go, pieces-at-go (a valid reply in three writes), hex-at-go (a
// hexadecimal number), long-at-go (a valid reply of 2000 bytes),
// reply-and-exit-at-go (an unterminated valid reply, then the exit).
// --strict handles only the first message of each read, as a player that
// relies on the server's pause does; --spawn leaves a sleeping child
// process, --escape one that has left for a session of its own.
// --fault-once F: only the first GO of all processes that share the file F
// gets the mode's misbehaviour; every other GO gets the fixed shot.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "players/protocol/message_stream.h"

namespace {

void append_line(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  std::ofstream out(path, std::ios::app);
  out << line << '\n';
}

void reply(const std::string& text) {
  ssize_t ignored = ::write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

// Whether this process is the first to claim `path`.
bool claim(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Leaves a sleeping child; with `escape` the child starts a session of its own.
void spawn_sleeper(bool escape, const std::string& pid_file) {
  pid_t child = ::fork();
  if (child == 0) {
    if (escape) ::setsid();
    while (true) ::pause();
  }
  append_line(pid_file, std::to_string(child));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  std::string pid_file, transcript, fault_file;
  bool strict = false, spawn = false, escape = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pid-file" && i + 1 < argc) pid_file = argv[++i];
    if (a == "--transcript" && i + 1 < argc) transcript = argv[++i];
    if (a == "--strict") strict = true;
    if (a == "--spawn") spawn = true;
    if (a == "--escape") escape = true;
    if (a == "--fault-once" && i + 1 < argc) fault_file = argv[++i];
  }
  if (spawn || escape) spawn_sleeper(escape, pid_file);
  append_line(pid_file, std::to_string(::getpid()));
  if (mode == "exit-at-start") return 3;

  baseline::MessageStream stream;
  char buffer[1024];
  while (true) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return 0;
    if (!transcript.empty()) {
      std::ofstream(transcript, std::ios::app | std::ios::binary).write(buffer, n);
    }
    std::vector<std::string> messages;
    if (strict) {
      // One message per read: the text up to the first terminator; the rest of the read is lost.
      std::string text(buffer, static_cast<size_t>(n));
      messages.push_back(text.substr(0, text.find_first_of(std::string("\0\r\n", 3))));
    } else {
      stream.feed(buffer, static_cast<size_t>(n));
      std::string message;
      while (stream.next(&message)) messages.push_back(message);
    }
    for (const std::string& message : messages) {
      bool go = message.rfind("GO ", 0) == 0;
      if (mode == "silent") continue;
      if (message == "ISREADY") reply("READYOK");
      if (!go) continue;
      if (!fault_file.empty() && !claim(fault_file)) {
        reply("BESTSHOT 0.100000 -30.000000 1");
        continue;
      }
      if (mode == "exit-at-go") return 3;
      if (mode == "killed-at-go") ::kill(::getpid(), SIGKILL);
      if (mode == "silent-at-go") continue;
      if (mode == "endless-at-go") {
        reply("BESTSHOT 0.1");
        while (true) reply("          ");  // until the referee stops it
      }
      if (mode == "pieces-at-go") {
        for (const char* piece : {"BESTSH", "OT 0.1", "00000 -30.000000 1"}) {
          reply(piece);
          ::usleep(10000);
        }
        continue;
      }
      if (mode == "concede-at-go") reply("CONCEDE");
      if (mode == "reply-and-exit-at-go") {
        reply("BESTSHOT 0.100000 -30.000000 1");
        return 0;
      }
      if (mode == "garbage-at-go") reply("HELLO 1 2 3");
      if (mode == "hex-at-go") reply("BESTSHOT 0x0p0 -30 1");
      if (mode == "long-at-go") reply("BESTSHOT 0.1 -30 1" + std::string(1982, ' '));
      if (mode == "play") reply("BESTSHOT 0.100000 -30.000000 1");
    }
  }
}
