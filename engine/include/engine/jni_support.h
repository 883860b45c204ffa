// JNI plumbing shared by the engine's natives and the game's host bridge: the recorded
// VM, the calling thread's environment, static calls by class, name and signature, and
// strings in both directions.
//
// Every call here leaves the environment as it found it: no pending exception (a failed
// lookup or a throwing method is cleared and reported by the return value) and no local
// reference left behind, so any number of calls can run inside one native frame.
#pragma once

#include <jni.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace eng::jni {

// The VM the library was loaded into (JNI_OnLoad records it).
void setVM(JavaVM* vm);
JavaVM* vm();

// The calling thread's environment; a native thread is attached on first use and
// detached when it ends. nullptr without a VM or when attaching fails.
JNIEnv* env();

enum class CallResult {
    Done,       // the method ran (and returned normally)
    NotFound,   // no such class or static method: nothing was called
    Threw,      // the method threw; the exception was cleared
    NoVM,       // no VM or no environment on this thread
    BadSignature,  // the signature takes something other than String arguments
};

// Calls a static method whose parameters are all java.lang.String, with `args` in order.
// An object result is released unused.
CallResult callStatic(const char* className, const char* name, const char* signature,
                      std::initializer_list<std::string> args = {});

// Calls a static "()Ljava/lang/String;" method; nullopt when it cannot be called, threw
// or returned null.
std::optional<std::string> callStaticString(const char* className, const char* name);

// A new Java string from UTF-8 text. Bytes that are not UTF-8 become U+FFFD, NUL and
// characters outside the BMP are encoded as the VM expects. nullptr when out of memory
// (the exception is cleared).
jstring newString(JNIEnv* env, const std::string& utf8);
// The text of a Java string as UTF-8; "" for null.
std::string toString(JNIEnv* env, jstring s);

// The same text in the VM's modified UTF-8 (exposed for tests).
std::string toModifiedUtf8(const std::string& utf8);

// Clears a pending exception; true when there was one.
bool clearException(JNIEnv* env);

}  // namespace eng::jni
