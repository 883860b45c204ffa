// What the player shows: the game, or the engine demo.
#pragma once

#include "options.h"

namespace salon::player {

// Starts the game (launch runs its first scene) or the demo. False when nothing could start.
bool startContent(const Options& o, int framePixelW, int framePixelH);
// The host's banner-room callback (script "banner N", the B key).
void sendBanner(int n);
// The demo: a scene that shows the engine's facilities; clearly not the game.
void runDemoScene();

}  // namespace salon::player
