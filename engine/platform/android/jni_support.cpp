// JNI plumbing: VM, per-thread environment, static calls, strings.
#include "engine/jni_support.h"

#include <cstring>
#include <vector>

#include "engine/log.h"
#include "text/utf8.h"

namespace eng::jni {
namespace {

using text::detail::appendUtf8;

// Null until JNI_OnLoad hands the VM to setVM; while it is null env() returns null, and both
// static-call functions below stop without touching Java.
JavaVM* g_vm = nullptr;

// Detaches a thread this code attached, when the thread ends.
struct ThreadAttachment {
    // Stays false on threads the VM already knew, such as a Java thread inside a native: env()
    // returns at JNI_OK before setting it, so the destructor leaves those attached.
    bool attached = false;
    ~ThreadAttachment() {
        if (attached && g_vm) g_vm->DetachCurrentThread();
    }
};
thread_local ThreadAttachment t_attachment;

constexpr const char* kStringType = "Ljava/lang/String;";

// Counts the parameters of a signature when each is a String; -1 otherwise. `ret` gets
// the return type's first character.
int stringParameters(const char* signature, char& ret) {
    if (!signature || signature[0] != '(') return -1;
    const char* p = signature + 1;
    int n = 0;
    const size_t len = std::strlen(kStringType);
    while (*p && *p != ')') {
        if (std::strncmp(p, kStringType, len) != 0) return -1;
        p += len;
        ++n;
    }
    // The list must be closed and followed by a return type. "()V" gives 0 with `ret` 'V'; "(I)V"
    // has already failed in the loop with -1. `ret` is written on success alone.
    if (*p != ')' || !p[1]) return -1;
    ret = p[1];
    return n;
}

}  // namespace

void setVM(JavaVM* vm) { g_vm = vm; }
JavaVM* vm() { return g_vm; }

// A JNIEnv belongs to one thread, so callers ask here rather than keep one. A native thread is
// attached on its first call and stays attached until it ends; its later calls return at JNI_OK.
JNIEnv* env() {
    if (!g_vm) return nullptr;
    JNIEnv* e = nullptr;
    const jint got = g_vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_4);
    if (got == JNI_OK) return e;
    if (got != JNI_EDETACHED) return nullptr;
#ifdef __ANDROID__
    // Android's jni.h declares the first parameter as JNIEnv**, the desktop JDK's as void**, hence
    // the two spellings.
    if (g_vm->AttachCurrentThread(&e, nullptr) != JNI_OK) return nullptr;
#else
    if (g_vm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK) return nullptr;
#endif
    t_attachment.attached = true;
    return e;
}

// Few JNI functions may be called while an exception is pending, so this follows the calls that
// can throw. `e` must not be null.
bool clearException(JNIEnv* e) {
    if (!e->ExceptionCheck()) return false;
    e->ExceptionClear();
    return true;
}

// NewStringUTF expects modified UTF-8, which differs from the standard form for NUL and for code
// points above U+FFFF. Malformed input never fails: it turns into U+FFFD.
std::string toModifiedUtf8(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        // Defaults for a bad byte: replace it and step one byte, so the loop moves on and
        // resynchronises. C3 41 becomes U+FFFD followed by 'A'.
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9. Lead bytes C0 and C1 are excluded above because
            // they could start only overlong forms.
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
            const uint32_t v = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            // Refuses overlong forms and encoded surrogates. ED A0 80 decodes to 0xD800, so it
            // keeps the defaults and its three bytes become three U+FFFD.
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                len = 3;
            }
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80 &&
                   (s[i + 3] & 0xC0) == 0x80) {
            const uint32_t v = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                               (s[i + 3] & 0x3Fu);
            // Refuses overlong forms and values past the Unicode range: F4 90 80 80 would be
            // 0x110000.
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                len = 4;
            }
        }
        i += len;
        if (cp == 0) {
            out += "\xC0\x80";  // NUL as two bytes, so the text has no zero byte
        } else if (cp >= 0x10000) {
            const uint32_t v = cp - 0x10000;
            // U+1F600 leaves v = 0xF600: the high half is 0xD800 | 0x3D = 0xD83D, the low half
            // 0xDC00 | 0x200 = 0xDE00.
            appendUtf8(out, 0xD800 | (v >> 10));  // surrogate pair, three bytes each
            appendUtf8(out, 0xDC00 | (v & 0x3FF));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

jstring newString(JNIEnv* e, const std::string& utf8) {
    // c_str() loses nothing here, since the converted text holds no zero byte. The caller owns the
    // local reference returned; null means failure, with no exception left pending.
    jstring s = e->NewStringUTF(toModifiedUtf8(utf8).c_str());
    if (clearException(e) || !s) {
        if (s) e->DeleteLocalRef(s);
        return nullptr;
    }
    return s;
}

std::string toString(JNIEnv* e, jstring s) {
    if (!s) return "";
    // UTF-16 from the VM, encoded as standard UTF-8 (surrogate pairs joined).
    const jsize n = e->GetStringLength(s);
    std::vector<jchar> units(static_cast<size_t>(n));
    if (n > 0) e->GetStringRegion(s, 0, n, units.data());
    if (clearException(e)) return "";
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // The reverse of the split in toModifiedUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The extra ++i skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate
        }
        appendUtf8(out, cp);
    }
    return out;
}

// Checks the signature, finds class and method, builds the Java strings, then calls. The Java
// method's return value is dropped; the result tells just how far the call got.
CallResult callStatic(const char* className, const char* name, const char* signature,
                      std::initializer_list<std::string> args) {
    char ret = 0;
    const int params = stringParameters(signature, ret);
    // The call below reads one jvalue per declared parameter, so a count mismatch must stop here
    // or it would read past `values`.
    if (params < 0 || static_cast<size_t>(params) != args.size()) {
        ENG_LOGE("host call %s.%s: signature %s does not take %zu strings", className, name, signature, args.size());
        return CallResult::BadSignature;
    }
    JNIEnv* e = env();
    if (!e) return CallResult::NoVM;

    jclass cls = e->FindClass(className);
    if (!cls) {
        clearException(e);
        return CallResult::NotFound;
    }
    jmethodID method = e->GetStaticMethodID(cls, name, signature);
    if (!method) {
        clearException(e);
        e->DeleteLocalRef(cls);
        return CallResult::NotFound;
    }

    std::vector<jvalue> values(args.size());
    // Counts the strings created, so that the cleanup frees exactly those when a later one fails.
    size_t made = 0;
    bool ok = true;
    for (const std::string& a : args) {
        jstring s = newString(e, a);
        if (!s) {
            ok = false;
            break;
        }
        values[made++].l = s;
    }

    CallResult result = CallResult::Done;
    if (!ok) {
        // A string that could not be made is reported as Threw too, although the Java method was
        // not called.
        result = CallResult::Threw;
    } else {
        // JNI has one call function per return type, and it must match the method's signature.
        switch (ret) {
            case 'V': e->CallStaticVoidMethodA(cls, method, values.data()); break;
            case 'L':
            case '[': {
                jobject r = e->CallStaticObjectMethodA(cls, method, values.data());
                if (r) e->DeleteLocalRef(r);
                break;
            }
            case 'Z': e->CallStaticBooleanMethodA(cls, method, values.data()); break;
            case 'B': e->CallStaticByteMethodA(cls, method, values.data()); break;
            case 'C': e->CallStaticCharMethodA(cls, method, values.data()); break;
            case 'S': e->CallStaticShortMethodA(cls, method, values.data()); break;
            case 'I': e->CallStaticIntMethodA(cls, method, values.data()); break;
            case 'J': e->CallStaticLongMethodA(cls, method, values.data()); break;
            case 'F': e->CallStaticFloatMethodA(cls, method, values.data()); break;
            case 'D': e->CallStaticDoubleMethodA(cls, method, values.data()); break;
            default: result = CallResult::BadSignature; break;
        }
        if (clearException(e)) {
            ENG_LOGW("host method %s.%s threw; the exception was cleared", className, name);
            result = CallResult::Threw;
        }
    }
    // Freed by hand because a thread attached from native code has no Java frame whose return
    // would release local references.
    for (size_t i = 0; i < made; ++i) e->DeleteLocalRef(values[i].l);
    e->DeleteLocalRef(cls);
    return result;
}

// Gives nullopt for a missing VM, class or method, an exception or a null result; an empty Java
// string comes back as an empty text instead.
std::optional<std::string> callStaticString(const char* className, const char* name) {
    JNIEnv* e = env();
    if (!e) return std::nullopt;
    jclass cls = e->FindClass(className);
    if (!cls) {
        clearException(e);
        return std::nullopt;
    }
    std::optional<std::string> out;
    jmethodID method = e->GetStaticMethodID(cls, name, "()Ljava/lang/String;");
    if (!method) {
        clearException(e);
    } else {
        auto* s = static_cast<jstring>(e->CallStaticObjectMethod(cls, method));
        if (clearException(e)) {
            ENG_LOGW("host method %s.%s threw; the exception was cleared", className, name);
        } else if (s) {
            out = toString(e, s);
        }
        if (s) e->DeleteLocalRef(s);
    }
    e->DeleteLocalRef(cls);
    return out;
}

}  // namespace eng::jni
