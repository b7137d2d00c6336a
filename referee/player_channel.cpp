/*
 * Speaks to one player process and turns each failure into a short verb phrase for the caller.
 * ensure_started must come first, since send refuses when no process runs; get_ready and ask_shot
 * write through send, then read against a deadline counted from last_send_. ask_shot drops stale
 * output, sends the question, gathers bytes until the reply is complete and only then parses it.
 */
#include "referee/player_channel.h"

#include "referee/wire_format.h"

namespace referee {

namespace {
// How long a player that closed its output gets to finish exiting before
// the report says only that it closed its output.
constexpr std::chrono::milliseconds kExitGrace{1000};
// Text before READYOK (a loader's diagnostics, say) may be long, but not endless.
constexpr size_t kMaxReadyText = 65536;
}  // namespace

PlayerChannel::PlayerChannel(PlayerProgram program, std::chrono::milliseconds pause)
    : program_(std::move(program)), pause_(pause) {}

std::optional<std::string> PlayerChannel::ensure_started() {
  if (process_.running()) return std::nullopt;
  std::string error;
  // Both flags describe the previous process: a new one has no earlier message to be spaced from
  // and has not answered ISREADY.
  sent_any_ = false;
  ready_ = false;
  if (!process_.start(program_.argv, program_.dir, &error)) return "could not be started: " + error;
  return std::nullopt;
}

std::string PlayerChannel::fault_from(IoStatus status) {
  switch (status) {
    case IoStatus::kClosed:
      return process_.describe_exit(kExitGrace);
    case IoStatus::kTimeout:
      return "did not respond in time";
    case IoStatus::kInterrupted:
      return "was interrupted";
    case IoStatus::kOk:
      break;
  }
  return "";
}

std::optional<std::string> PlayerChannel::send(const std::string& message, bool pause) {
  if (!process_.running()) return std::string("is not running");
  // The pause runs from the previous message, so time already passed counts: with a 100 ms pause
  // and a message sent 70 ms ago, 30 ms remain to wait.
  if (pause && sent_any_ && !sleep_until(last_send_ + pause_)) return std::string("was interrupted");
  std::string framed = message;
  framed.push_back('\0');
  IoStatus s = process_.write_message(framed, Clock::now() + kWriteTimeout);
  // Taken after the write, so the time a player needs to accept the message is not charged to its
  // answer.
  last_send_ = Clock::now();
  sent_any_ = true;
  if (s == IoStatus::kTimeout) return std::string("stopped reading its input");
  if (s != IoStatus::kOk) return fault_from(s);
  return std::nullopt;
}

std::optional<std::string> PlayerChannel::get_ready(std::chrono::milliseconds timeout) {
  if (ready_) return std::nullopt;
  if (std::optional<std::string> fault = send("ISREADY")) return fault;
  // Fixed once, so a player that keeps writing other text does not extend its time.
  Clock::time_point deadline = last_send_ + timeout;
  std::string received;
  while (!has_readyok(received)) {
    IoStatus s = process_.read_some(&received, deadline);
    // Checked before the loop looks for READYOK again, so a read that passes the limit is a fault
    // even if it contains the word.
    if (s == IoStatus::kOk && received.size() > kMaxReadyText) {
      return "wrote more than " + std::to_string(kMaxReadyText) + " bytes without READYOK";
    }
    if (s == IoStatus::kOk) continue;
    std::string fault = s == IoStatus::kTimeout
                            ? "did not answer ISREADY within " + std::to_string(timeout.count()) + " ms"
                            : fault_from(s);
    // What it wrote instead usually says why (a missing network file, say).
    if (!received.empty()) fault += " after writing " + quote_reply(received);
    return fault;
  }
  ready_ = true;
  return std::nullopt;
}

ShotAnswer PlayerChannel::ask_shot(const std::string& go_message, std::chrono::milliseconds allowed) {
  ShotAnswer answer;
  // A late reply to an earlier question must not pass for this one.
  if (process_.discard_pending() == IoStatus::kClosed) {
    // The output ended before the question, so GO is not sent and ms stays 0.
    answer.fault = process_.describe_exit(kExitGrace);
    return answer;
  }
  if (std::optional<std::string> fault = send(go_message)) {
    answer.fault = *fault;
    return answer;
  }
  Clock::time_point asked = last_send_;
  Clock::time_point deadline = asked + allowed;
  Clock::time_point last_byte = asked;
  std::string received;
  auto ms_since_go = [&](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - asked).count();
  };
  while (true) {
    // The first byte may take until the deadline, later ones only kQuiet each. With 1000 ms
    // allowed and an unterminated reply at 990 ms, this waits until 1040 ms: silence completes the
    // reply at 990 ms, while a byte at 1010 ms makes it late.
    IoStatus s = process_.read_some(&received, received.empty() ? deadline : last_byte + kQuiet);
    Clock::time_point now = Clock::now();
    if (s == IoStatus::kOk) {
      if (now > deadline) {
        answer.ms = ms_since_go(now);
        answer.fault = "ran out of time with an unfinished reply " + quote_reply(received);
        return answer;
      }
      last_byte = now;
      ReplyProgress progress = reply_progress(received);
      if (progress == ReplyProgress::kTooLong) {
        answer.ms = ms_since_go(last_byte);
        answer.fault = "replied " + quote_reply(received) + ", which is not a valid BESTSHOT (more than " +
                       std::to_string(kMaxReply) + " bytes)";
        return answer;
      }
      if (progress == ReplyProgress::kOpen) continue;
    } else if (s == IoStatus::kTimeout && received.empty()) {
      answer.ms = ms_since_go(now);
      answer.fault = "ran out of time";
      return answer;
    } else if (s != IoStatus::kTimeout && !(s == IoStatus::kClosed && !received.empty())) {
      // Interruption, or output closed with nothing received. A timeout or close after some bytes
      // falls through instead, because it ends the reply.
      answer.ms = ms_since_go(now);
      answer.fault = fault_from(s);
      return answer;
    }
    // Terminated, quiet for kQuiet or followed by the end of the output: the reply is complete.
    answer.ms = ms_since_go(last_byte);
    ParsedReply reply = parse_reply(received);
    if (reply.status == ReplyStatus::kBestShot) {
      answer.shot = reply.shot;
    } else if (reply.status == ReplyStatus::kConcede) {
      answer.conceded = true;
    } else {
      answer.fault = "replied " + quote_reply(received) + ", which is not a valid BESTSHOT";
    }
    return answer;
  }
}

// The limit counts received bytes, not characters written: 60 unprintable bytes become 240
// characters.
std::string quote_reply(const std::string& received) {
  constexpr size_t kMaxShown = 60;
  std::string out = "\"";
  for (size_t i = 0; i < received.size() && i < kMaxShown; ++i) {
    // Unsigned, so that bytes from 128 up are escaped and give table indexes from 0 to 15; a
    // newline, byte 10, becomes \x0a.
    unsigned char c = static_cast<unsigned char>(received[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (received.size() > kMaxShown) out += "...";
  return out + "\"";
}

}  // namespace referee
