#pragma once

#include <string>

namespace referee {

// The report page (report_page.html, built in): style, controls and script,
// with the marker "<!-- GAMES -->" where the games' data go.
const char* report_page();

}  // namespace referee
