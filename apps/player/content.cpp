// Until the game's launch is wired in, the player shows the engine demo.
#include "content.h"

#include "engine/log.h"

namespace salon::player {

bool startContent(const Options& o, int, int) {
    if (!o.demo) ENG_LOGI("player: the game's screens are not built yet; showing the engine demo");
    runDemoScene();
    return true;
}

void sendBanner(int n) { ENG_LOGI("player: banner %d (no game to receive it yet)", n); }

}  // namespace salon::player
