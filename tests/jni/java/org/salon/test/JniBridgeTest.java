// Runs the native library in a real JVM with the stand-in host classes of host/java:
// launch through the engine's natives, frames, the host's callbacks, and host calls in
// bulk. Run with -Xcheck:jni; the driver fails the test on any JNI warning.
//
//   java org.salon.test.JniBridgeTest <library.so> <hooks|ship> <writable dir> <tracking id> <asset root>...
//
// "hooks" loads the test library (with NativeHooks) and checks the game's state too;
// "ship" loads the shipping library and checks what the host sees.
package org.salon.test;

import com.corvanta.tovimarebelfrondnook.AndroidJNI;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.salon.engine.EngineLib;
import org.salon.host.HostCalls;

public final class JniBridgeTest {
    private static final float DT = 1.0f / 60;
    private static int failures = 0;
    private static boolean hooks;
    private static final List<String> log = new ArrayList<>();

    public static void main(String[] args) throws Exception {
        if (args.length < 4) {
            System.err.println("usage: JniBridgeTest <library> <hooks|ship> <writable dir> <tracking id> <asset root>...");
            System.exit(2);
        }
        System.load(args[0]);
        hooks = args[1].equals("hooks");
        String dataDir = args[2];
        String trackingId = args[3];
        String[] roots = Arrays.copyOfRange(args, 4, args.length);

        beforeLaunch();
        EngineLib.setDeviceLanguage("fr");
        EngineLib.nativeSetPaths(roots, dataDir);
        launch(trackingId);
        splashHandsOver();
        secondSurface();
        bannerRoom();
        rewardedVideo();
        callbacksFromAnotherThread();
        inputAndLifecycle();
        deviceLanguage();
        if (hooks) {
            bulkHostCalls();
            nativeThread();
            throwingHostMethod();
            strings();
            pathsWithNul(roots, dataDir);
        }

        if (failures > 0) {
            System.err.println("JniBridgeTest: " + failures + " check(s) failed");
            System.exit(1);
        }
        System.out.println("JniBridgeTest: all checks passed (" + args[1] + ")");
    }

    // --- checks -----------------------------------------------------------------------------

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.err.println("FAILED: " + what);
        }
    }

    private static void checkEquals(Object expected, Object actual, String what) {
        check(expected.equals(actual), what + ": expected <" + expected + "> but was <" + actual + ">");
    }

    private static void frames(int n) {
        for (int i = 0; i < n; i++) EngineLib.nativeFrame(DT);
    }

    // Log lines of the library since the last look (hooks only).
    private static List<String> newLog() {
        List<String> lines = hooks ? Arrays.asList(NativeHooks.takeLog()) : List.of();
        log.addAll(lines);
        return lines;
    }

    private static boolean anyContains(List<String> lines, String text) {
        for (String l : lines)
            if (l.contains(text)) return true;
        return false;
    }

    // --- the flows ----------------------------------------------------------------------------

    private static void beforeLaunch() {
        // Nothing runs before the first surface: no application, no frames.
        checkEquals(-1, EngineLib.nativeDeviceLanguage(), "device language before the launch");
        EngineLib.nativeFrame(DT);
        EngineLib.nativePause();
        EngineLib.nativeResume();
        checkEquals(0, HostCalls.count(), "host calls before the launch");
    }

    private static void launch(String trackingId) {
        EngineLib.nativeSurfaceCreated(750, 1334);
        checkEquals(List.of("call_multilang(19)", "setTrackerWithTrackingId(" + trackingId + ")", "hideMore()"),
                HostCalls.all(), "host calls of the launch");
        if (!hooks) return;
        checkEquals(19, NativeHooks.global("LanguageID"), "LanguageID");
        checkEquals(1, NativeHooks.global("isIphone5"), "isIphone5 at 750 x 1334");
        checkEquals(1, NativeHooks.global("isIphone6"), "isIphone6 at 750 x 1334");
        checkEquals(44, NativeHooks.global("I5_Height"), "I5_Height at 750 x 1334");
        checkEquals(768, NativeHooks.global("designWidth"), "design width");
        checkEquals(1024, NativeHooks.global("designHeight"), "design height");
        checkEquals(1.0f, NativeHooks.flushedFloat("Scale_Ratio", -1), "Scale_Ratio on disk after launch");
        checkEquals(true, NativeHooks.flushedBool("Ad_Gravity_Bottom", false), "Ad_Gravity_Bottom on disk");
    }

    // The splash asks for the title screen's road after 1.5 s: until that screen exists
    // the road says so in the log, afterwards the scene changes.
    private static void splashHandsOver() {
        newLog();
        long splash = hooks ? NativeHooks.sceneId() : 0;
        frames(80);
        check(!anyContains(newLog(), "route: the title screen"), "the splash stays until 1.5 s");
        if (hooks) checkEquals(splash, NativeHooks.sceneId(), "the splash at 1.33 s");
        frames(12);
        if (hooks)
            check(anyContains(newLog(), "route: the title screen is not built") || NativeHooks.sceneId() != splash,
                  "the splash asks for the title screen at 1.5 s");
    }

    private static void secondSurface() {
        int before = HostCalls.count();
        long scene = hooks ? NativeHooks.sceneId() : 0;
        EngineLib.nativeSurfaceCreated(750, 1334);
        checkEquals(List.of(), HostCalls.since(before), "host calls of a second surface");
        if (hooks) checkEquals(scene, NativeHooks.sceneId(), "the running scene after a second surface");
        frames(1);
    }

    private static void bannerRoom() {
        newLog();
        AndroidJNI.ScaleMyView("89");
        List<String> lines = newLog();
        if (hooks) {
            check(anyContains(lines, "game: Scale : 0.900000"), "log \"Scale : 0.900000\", got " + lines);
            check(anyContains(lines, "game: 89 View Scale"), "log \"89 View Scale\", got " + lines);
            int scale = lines.indexOf("game: Scale : 0.900000"), view = lines.indexOf("game: 89 View Scale");
            check(scale >= 0 && scale < view, "the scale line comes before the view line");
            checkEquals(90.0f, NativeHooks.scalePixels(), "ScalePixels");
            checkEquals(0.9f, NativeHooks.settingFloat("Scale_Ratio", -1), "Scale_Ratio");
            checkEquals(0.9f, NativeHooks.flushedFloat("Scale_Ratio", -1), "Scale_Ratio on disk");
            checkEquals(1.0f, NativeHooks.sceneAnchorY(), "anchor y for a bottom banner");
            checkEquals(1.0f, NativeHooks.sceneScaleY(), "scale y before the first frame");
            frames(30);
            checkEquals(0.9f, NativeHooks.sceneScaleY(), "scale y after 0.5 s");
        }
        // Not a decimal integer: nothing changes.
        AndroidJNI.ScaleMyView("89abc");
        AndroidJNI.ScaleMyView(null);
        lines = newLog();
        if (hooks) {
            checkEquals(90.0f, NativeHooks.scalePixels(), "ScalePixels after bad texts");
            check(!anyContains(lines, "View Scale"), "no view-scale line for bad texts");
            check(anyContains(lines, "not a decimal integer"), "bad texts are logged");
        }
    }

    private static void rewardedVideo() {
        int before = HostCalls.count();
        AndroidJNI.isAdColonyAdAvailable();
        if (hooks) checkEquals(true, NativeHooks.flushedBool("isAdColonyAdAvailable", false), "ad available stored");
        AndroidJNI.AdColonyVideoShown();
        if (hooks) checkEquals(false, NativeHooks.flushedBool("isAdColonyAdAvailable", true), "ad shown stored");
        checkEquals(List.of("showMessageBox(AdColony ad Available, AdColony ad Available)",
                            "showMessageBox(AdColony Video Compelte, AdColony Video Compelte)"),
                HostCalls.since(before), "message boxes of the rewarded video");
        newLog();
        AndroidJNI.saveShareCallback();
        check(!hooks || newLog().contains("game: Sharing Done"), "log \"Sharing Done\"");
    }

    private static void callbacksFromAnotherThread() throws InterruptedException {
        newLog();
        Thread t = new Thread(() -> AndroidJNI.ScaleMyView("79"));
        t.start();
        t.join();
        if (hooks) checkEquals(90.0f, NativeHooks.scalePixels(), "a callback from another thread waits for a frame");
        frames(1);
        if (hooks) {
            checkEquals(80.0f, NativeHooks.scalePixels(), "the queued callback ran at the next frame");
            check(anyContains(newLog(), "game: 79 View Scale"), "log \"79 View Scale\"");
            frames(30);
            checkEquals(0.8f, NativeHooks.sceneScaleY(), "scale y after the second squeeze");
        }
    }

    private static void inputAndLifecycle() {
        EngineLib.nativeTouchDown(1, 375, 667);
        EngineLib.nativeTouchMove(1, 380, 660);
        EngineLib.nativeTouchUp(1, 380, 660);
        EngineLib.nativeTouchDown(2, 10, 10);
        EngineLib.nativeTouchCancel(2, 10, 10);
        EngineLib.nativeBackKey();
        frames(2);
        EngineLib.nativePause();
        if (hooks) {
            long frame = NativeHooks.frameCount();
            check(!NativeHooks.animating(), "paused: no animation");
            frames(3);
            checkEquals(frame, NativeHooks.frameCount(), "no frame runs in the background");
        }
        EngineLib.nativeResume();
        if (hooks) check(NativeHooks.animating(), "resumed: animation runs");
        frames(1);
    }

    private static void deviceLanguage() {
        String[][] cases = {{"hr", "22"}, {"lv", "31"}, {"th", "49"}, {"pt", "38"}, {"xx", "13"}, {"", "13"}, {"FR", "13"}};
        for (String[] c : cases) {
            EngineLib.setDeviceLanguage(c[0]);
            checkEquals(Integer.parseInt(c[1]), EngineLib.nativeDeviceLanguage(), "device language \"" + c[0] + "\"");
        }
        EngineLib.setDeviceLanguage("fr");
    }

    private static void bulkHostCalls() {
        int before = HostCalls.count();
        checkEquals(0, NativeHooks.hostCalls(10000), "bulk host calls that did not come out as expected");
        List<String> calls = HostCalls.since(before);
        checkEquals(40000, calls.size(), "host calls recorded in bulk");
        checkEquals("call_multilang(0)", calls.get(0), "first bulk call");
        checkEquals("call_multilang(54)", calls.get(4 * 54), "language id 54 in bulk");
        checkEquals("sendScreen(tovimarebelfrondnook_Bulk)", calls.get(1), "second bulk call");
        checkEquals("showMore()", calls.get(2), "third bulk call");
        checkEquals("showInterstitialAd()", calls.get(3), "fourth bulk call");
    }

    private static void nativeThread() {
        int before = HostCalls.count();
        check(NativeHooks.hostCallFromNativeThread(), "a host call from a native thread");
        checkEquals(List.of("showMore()"), HostCalls.since(before), "host calls from a native thread");
    }

    private static void throwingHostMethod() {
        HostCalls.throwOn("sendScreen(boom)");
        checkEquals(2, NativeHooks.callThatThrows("boom"), "a throwing host method reports Threw");
        HostCalls.throwOn(null);
        // The environment is clean: the next call works.
        checkEquals(0, NativeHooks.callThatThrows("calm"), "the call after a throw");
    }

    // A path holding U+0000 would be cut at it by every system call: the bridge refuses
    // it with one line each and keeps what it had.
    private static void pathsWithNul(String[] roots, String dataDir) {
        newLog();
        String[] withBad = Arrays.copyOf(roots, roots.length + 1);
        withBad[roots.length] = roots[0] + "\u0000/elsewhere";
        EngineLib.nativeSetPaths(withBad, dataDir + "\u0000/elsewhere");
        List<String> lines = newLog();
        int refused = 0;
        for (String l : lines)
            if (l.contains("refused") && l.contains("NUL")) refused++;
        checkEquals(2, refused, "lines refusing the paths with U+0000, got " + lines);
        checkEquals(dataDir, NativeHooks.writableDir(), "the writable folder after a refused one");
        checkEquals(roots.length, NativeHooks.assetRootCount(), "asset roots after a refused one");
        frames(2);
    }

    private static void strings() {
        String[] texts = {"Image_Save.png", "Français", "日本語", "emoji \uD83D\uDE00", "nul\u0000inside"};
        for (String s : texts)
            checkEquals(s, NativeHooks.roundTrip(s.getBytes(StandardCharsets.UTF_8)), "text through the VM");
        // Bytes that are not UTF-8 become U+FFFD instead of breaking the VM.
        byte[] bad = {'a', (byte) 0xFF, 'b', (byte) 0xC3};
        checkEquals("a\uFFFDb\uFFFD", NativeHooks.roundTrip(bad), "bytes that are not UTF-8");
    }
}
