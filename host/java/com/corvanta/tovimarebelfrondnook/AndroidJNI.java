// Sharing, and the callbacks the host delivers to the game: the banner room, the
// rewarded video's availability and the end of sharing.
package com.corvanta.tovimarebelfrondnook;

import org.salon.host.HostCalls;

public final class AndroidJNI {
    private AndroidJNI() {}

    /** Shares the named picture of the game's writable directory. */
    public static void SaveImageAndroidJNI(String fileName) {
        HostCalls.record("SaveImageAndroidJNI", fileName);
    }

    /** The room the banner leaves, as a decimal integer (see the game's banner scaling). */
    public static native void ScaleMyView(String n);
    public static native void isAdColonyAdAvailable();
    public static native void AdColonyVideoShown();
    public static native void saveShareCallback();
}
