// Every call the game makes into the host classes, in order, as "name(arg, ...)" texts.
// The host classes of this folder are the stand-in host the JNI tests run the library in.
package org.salon.host;

import java.util.ArrayList;
import java.util.List;

public final class HostCalls {
    private static final List<String> calls = new ArrayList<>();
    private static String throwOn = null;

    private HostCalls() {}

    /** Records one call; throws when the test asked this call to fail. */
    public static synchronized void record(String name, String... args) {
        String call = name + "(" + String.join(", ", args) + ")";
        calls.add(call);
        if (call.equals(throwOn)) throw new IllegalStateException("host call failed on purpose: " + call);
    }

    /** The calls recorded so far. */
    public static synchronized List<String> all() {
        return new ArrayList<>(calls);
    }

    public static synchronized int count() {
        return calls.size();
    }

    /** The calls recorded from index `from` on. */
    public static synchronized List<String> since(int from) {
        return new ArrayList<>(calls.subList(from, calls.size()));
    }

    public static synchronized void clear() {
        calls.clear();
    }

    /** The recorded call with exactly this text throws (after being recorded); null: none. */
    public static synchronized void throwOn(String call) {
        throwOn = call;
    }
}
