// Test bodies in a child process (child_process.h).
#include "child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "engine/log.h"

namespace salon::testing {

std::string inChild(const std::function<std::string()>& body, unsigned timeoutSeconds) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    // The child must end in _exit: it never returns into the caller's test run, and skips exit
    // handlers inherited from the parent.
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::alarm(timeoutSeconds);
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        const std::string r = body();
        const ssize_t ignored = ::write(pipeFd[1], r.data(), r.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    std::string result;
    char buf[512];
    // Drain to end of file before waitpid; a text larger than the pipe's buffer would otherwise
    // block the child in write while the parent waits.
    for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // SIGALRM's default action kills the child, so that signal means timeout. Otherwise the raw
    // wait status is reported: exit code 3 shows as 768.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        result += "the child did not end within " + std::to_string(timeoutSeconds) + " s";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result += "the child died (status " + std::to_string(status) + ")";
    return result;
}

bool dropRootPrivileges() {
    if (::geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    // Groups go first, since setuid gives up the privilege needed to change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() == kNobody;
}

}  // namespace salon::testing
