// The host's analytics: configured once, then one screen view per scene.
package com.corvanta.tovimarebelfrondnook;

import org.salon.host.HostCalls;

public final class GameAnalytics {
    private GameAnalytics() {}

    public static void setTrackerWithTrackingId(String trackingId) {
        HostCalls.record("setTrackerWithTrackingId", trackingId);
    }

    public static void sendScreen(String screenName) {
        HostCalls.record("sendScreen", screenName);
    }
}
