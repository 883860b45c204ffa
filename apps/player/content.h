// What the player shows: the game (launched through the host entry points, as every host
// launches it) or the engine demo, each as the application the first surface creates.
#pragma once

#include "engine/host.h"
#include "options.h"

namespace salon::player {

// Puts into the host description the application the first surface launches (the game,
// or the demo), the game's organisation and name, and the language provider: --lang (a
// code or a locale name such as fr_FR.UTF-8) wins over the locale environment.
void describeContent(const Options& o, eng::HostDesc& desc);
// The host's banner-room callback (script "banner N", the B key).
void sendBanner(int n);
// The demo: a scene that shows the engine's facilities; clearly not the game.
void runDemoScene();

}  // namespace salon::player
