// Test bodies in a child process, so that what they change or break - a file size limit,
// the umask, the user, a mount, a hang, a crash - ends with the child. The body returns a
// text ("" when all is well) that comes back through a pipe.
#pragma once

#include <functional>
#include <string>

namespace salon::testing {

// Runs `body` in a forked child (console log at errors only; captures still see every
// line) and returns what it returned, plus a note when the child died or did not end
// within `timeoutSeconds` (a hang fails the test instead of stopping the suite).
std::string inChild(const std::function<std::string()>& body, unsigned timeoutSeconds = 300);

// In a child: when running as root, becomes the unprivileged user nobody (65534), for
// whom file permissions hold. True when the process is unprivileged afterwards.
bool dropRootPrivileges();

}  // namespace salon::testing
