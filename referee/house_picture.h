#pragma once

#include <string>

#include "referee/records.h"

namespace referee {

// Draws the house at the end of an end as a PNG: the scoring end of the
// sheet from the back line to the hog line, the rings, and every stone in
// play, red for player 1 and yellow for player 2, marked with its index.
// A heading names the game, the end, the score and the players.
bool write_house_png(const std::string& path, const EndRecord& end, std::string* error);

// Frees the font and drawing caches that the pictures filled; call it once
// no more pictures will be drawn.
void release_picture_caches();

// "game01_end03.png": the picture's file name for a game and an end.
std::string house_png_name(int game, int end);

}  // namespace referee
