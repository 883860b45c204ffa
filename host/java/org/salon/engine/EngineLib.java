// The engine's natives, and the services the native side asks of the host: the device's
// language code and a message box. A real host calls the natives on its rendering
// thread; calls from other threads are queued by the library for the next frame.
package org.salon.engine;

import java.util.Locale;
import org.salon.host.HostCalls;

public final class EngineLib {
    private static volatile String deviceLanguage = null;

    private EngineLib() {}

    public static native void nativeSetPaths(String[] assetRoots, String writableDir);
    public static native void nativeSurfaceCreated(int width, int height);
    public static native void nativeFrame(float seconds);
    public static native void nativeTouchDown(int id, float x, float y);
    public static native void nativeTouchMove(int id, float x, float y);
    public static native void nativeTouchUp(int id, float x, float y);
    public static native void nativeTouchCancel(int id, float x, float y);
    public static native void nativeBackKey();
    public static native void nativePause();
    public static native void nativeResume();
    /** The device language as the game numbers languages (-1 before the launch). */
    public static native int nativeDeviceLanguage();

    /** Overrides the device language code (null: the JVM's default locale). */
    public static void setDeviceLanguage(String code) {
        deviceLanguage = code;
    }

    /** Asked by the library: the device's two-letter language code. */
    public static String deviceLanguage() {
        String code = deviceLanguage;
        return code != null ? code : Locale.getDefault().getLanguage();
    }

    /** Asked by the library: show a message box. */
    public static void showMessageBox(String title, String text) {
        HostCalls.record("showMessageBox", title, text);
    }
}
