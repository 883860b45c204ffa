// The host's main activity: the game language, the cross-promotion button and popup, and
// leaving the game. Every method returns the activity (the game ignores it).
package com.corvanta.tovimarebelfrondnook;

import org.salon.engine.EngineActivity;
import org.salon.host.HostCalls;

public class tovimarebelfrondnook extends EngineActivity {
    private static final tovimarebelfrondnook instance = new tovimarebelfrondnook();

    public static void call_multilang(String languageId) {
        HostCalls.record("call_multilang", languageId);
    }

    public static tovimarebelfrondnook showMore() {
        HostCalls.record("showMore");
        return instance;
    }

    public static tovimarebelfrondnook hideMore() {
        HostCalls.record("hideMore");
        return instance;
    }

    public static tovimarebelfrondnook mainScreenTrue() {
        HostCalls.record("mainScreenTrue");
        return instance;
    }

    public static tovimarebelfrondnook mainScreenFalse() {
        HostCalls.record("mainScreenFalse");
        return instance;
    }

    public static tovimarebelfrondnook getInstance() {
        HostCalls.record("getInstance");
        return instance;
    }
}
