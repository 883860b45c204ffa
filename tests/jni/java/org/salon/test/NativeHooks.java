// Test-only natives of the library the JVM test loads (tests/jni/native_hooks.cpp).
package org.salon.test;

final class NativeHooks {
    private NativeHooks() {}

    static native float settingFloat(String key, float fallback);
    static native boolean settingBool(String key, boolean fallback);
    static native float flushedFloat(String key, float fallback);
    static native boolean flushedBool(String key, boolean fallback);
    static native int global(String name);
    static native float scalePixels();
    static native String[] takeLog();
    static native float sceneScaleY();
    static native float sceneAnchorY();
    static native long frameCount();
    static native boolean animating();
    static native long sceneId();
    static native int hostCalls(int rounds);
    static native boolean hostCallFromNativeThread();
    static native int callThatThrows(String screen);
    static native String roundTrip(byte[] utf8);
    static native String writableDir();
    static native int assetRootCount();
}
