// Analytics through the host: the tracker is configured once at launch, and every scene
// records one screen view at its set-up. When the host has no such method a debug line
// goes to the log under the tag "GoogleAnalyticsJni".
#pragma once

#include <string>

class GoogleAnalytics {
public:
    static void setTrackerWithTrackingId(const std::string& trackingId);
    static void sendScreen(const std::string& screenName);
};
