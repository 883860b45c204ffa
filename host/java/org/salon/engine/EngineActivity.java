// The engine's base activity: the host's main activity derives from it.
package org.salon.engine;

import org.salon.host.HostCalls;

public class EngineActivity {
    /** An interstitial advert may be shown now. */
    public static void showInterstitialAd() {
        HostCalls.record("showInterstitialAd");
    }
}
