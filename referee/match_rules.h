#pragma once

namespace referee {

// Seats are numbered 0 (player 1) and 1 (player 2). `first` is the seat that
// throws stone 0 of an end; the other seat has the hammer (the odd stones).
// `odd_score` is an end's score as the simulator gives it: positive when
// the odd-indexed stones scored.

// The seat that throws stone `shot_num` of the end.
inline int thrower_of(int first, int shot_num) { return shot_num % 2 == 0 ? first : 1 - first; }

// The end's score from player 1's side, as sent with SCORE.
inline int seat1_score(int first, int odd_score) { return first == 0 ? -odd_score : odd_score; }

// Who throws first in the next end: a side that scores with the hammer gives
// it up; when the other side scores, or nobody does, the hammer stays.
inline int next_first(int first, int odd_score) { return odd_score > 0 ? 1 - first : first; }

}  // namespace referee
