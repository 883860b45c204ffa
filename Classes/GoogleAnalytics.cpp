// Analytics calls through the host bridge.
#include "GoogleAnalytics.h"

#include "HostBridge.h"
#include "engine/log.h"

// Passes the tracking id and screen names to whichever host bridge is current at the call. When
// the bridge returns false, a debug log line is the only trace; callers get no result.
void GoogleAnalytics::setTrackerWithTrackingId(const std::string& trackingId) {
    if (!HostBridge::current().call(HostMethod::setTrackerWithTrackingId, trackingId))
        eng::logWrite(eng::LogLevel::Debug, "GoogleAnalyticsJni", "Failed to find static method of setTrackerWithTrackingId");
}

void GoogleAnalytics::sendScreen(const std::string& screenName) {
    if (!HostBridge::current().call(HostMethod::sendScreen, screenName))
        eng::logWrite(eng::LogLevel::Debug, "GoogleAnalyticsJni", "Failed to find static method of sendScreen");
}
