// posix_spawnp wrapper: argument vector in, exit status and error tail out.
#include "spawn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util.h"

// Starts a child process, waits for it to end and turns the outcome into a RunResult. The argument
// and environment arrays only borrow their strings, which must stay alive and unchanged until the
// spawn call returns. Standard error goes through a scratch file that is read back once the child
// has ended and is removed whether the run worked or not. The PATH search stands apart, so a
// caller can test for a program without starting it.
extern char** environ;

namespace assetgen {

RunResult runProgram(const std::vector<std::string>& argv, const std::string& errPath,
                     const std::string& stdoutPath, const std::vector<std::string>& extraEnv) {
    RunResult res;
    if (argv.empty()) {
        res.message = "empty command";
        return res;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // These actions take effect in the child only. Reading from /dev/null gives end of file at
    // once, so a child that reads its input cannot hang.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, stdoutPath.empty() ? "/dev/null" : stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<char*> env;
    // The comparison includes the '=', so "HOME=" does not match "HOMEDIR=x". Each extra entry
    // must therefore contain one.
    auto overridden = [&](const char* e) {
        for (const auto& x : extraEnv)
            if (std::strncmp(e, x.c_str(), x.find('=') + 1) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) env.push_back(*e);
    for (const auto& e : extraEnv) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    pid_t pid = 0;
    // The error number is the return value, not errno.
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        res.message = "cannot start " + argv[0] + ": " + std::strerror(rc);
        ::unlink(errPath.c_str());
        return res;
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            res.message = "waiting for " + argv[0] + " failed: " + std::strerror(errno);
            ::unlink(errPath.c_str());
            return res;
        }
    }
    std::string err = readFile(errPath).value_or("");
    ::unlink(errPath.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        res.ok = true;
        return res;
    }
    // The end is kept, where the final error usually stands: 500 bytes become "..." and the last
    // 400.
    if (err.size() > 400) err = "..." + err.substr(err.size() - 400);
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    res.message = argv[0] + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                               : " was killed by signal " + std::to_string(WTERMSIG(status)));
    if (!err.empty()) res.message += ": " + err;
    return res;
}

bool programExists(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p(path);
    size_t start = 0;
    // The <= lets a trailing colon yield one last empty entry, which means the current directory:
    // "/bin:" tries /bin, then ".".
    while (start <= p.size()) {
        const size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string full = (dir.empty() ? "." : dir) + "/" + program;
        if (::access(full.c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace assetgen
