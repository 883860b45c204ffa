// The game's host calls in the browser. The share call offers the saved picture to the
// parent (the page shows it with Save and, where the browser has the Web Share API with
// files, Share); the title screen's Back leaves the page when it came from the browser's
// Back button; every other call is one log line, as on the desktop.
#pragma once

#include <string>

#include "HostBridge.h"

namespace eng::web {
class WebPlatform;
}

namespace salon::web {

class WebHostBridge final : public HostBridge {
public:
    explicit WebHostBridge(eng::web::WebPlatform*& platform) : platform_(platform) {}
    bool call(HostMethod method, const std::string& text) override;

    // Pictures offered so far (tests).
    int shares() const { return shares_; }

private:
    void share(const std::string& name);
    eng::web::WebPlatform*& platform_;
    DesktopHostBridge log_;
    int shares_ = 0;
};

}  // namespace salon::web
