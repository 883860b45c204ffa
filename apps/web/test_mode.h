// The page's test mode (?test=1): frames advance only when the test says, by a fixed 1/60 s,
// with play scripts (apps/player/script.h) replayed one event per frame exactly as the
// headless player replays them, so a browser run and a native run of the same script see
// the same frames. The page's salonTest object (web/page.js) wraps these calls:
//
//   salon_test_load_script(text)  -> "" or the parse error (malloc'd; the caller frees)
//   salon_test_step(n)            -> frames run (0 while the WebGL context is lost)
//   salon_test_script_finished()  -> 1 once the script's last command ran (the frame after
//                                    it is where a command appended to it would run)
//   salon_test_script_done()      -> 1 once the script ended and one more second passed
//   salon_test_capture(name)      -> the current frame (drawn again) as shot `name`
//   salon_test_frames() / salon_test_time()
//   salon_test_setting_int(key, fallback) / salon_test_setting_bool(key, fallback)
//   salon_test_missing_assets()   -> names asked for and not found, one a line (malloc'd)
//   salon_test_shares()           -> pictures offered by the share call so far
//   salon_test_context_lost()     -> 1 while the WebGL context is lost
//   salon_test_timing(on)         -> each frame then waits for its drawing (a one-pixel
//                                    read, as WebGL's finish() does not wait); its time in
//                                    milliseconds goes to Module.salonTest.frameMs, and
//                                    to frameLoads 1 when it made textures (a set-up), else 0
//
// Shots (a script's `shot NAME`, a capture) are PNGs of the frame handed to the page
// (Module.salonTest.shots[name], and the frame count at it in shotFrames[name]).
#pragma once

namespace eng {
class Host;
namespace web {
class WebPlatform;
}
}  // namespace eng

namespace salon::web {

class WebHostBridge;

void installTestMode(eng::Host& host, eng::web::WebPlatform& platform, const WebHostBridge& bridge);

}  // namespace salon::web
