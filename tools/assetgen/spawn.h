// Runs an external program from an argument vector (posix_spawnp, never a shell) and
// waits for it. Standard input is /dev/null, standard output is discarded or written to
// a file, standard error is kept so that a failure can say what went wrong.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

struct RunResult {
    bool ok = false;       // started and exited with status 0
    std::string message;   // on failure: how it ended and the tail of its error output
};

// `stdoutPath` empty: output discarded. `errPath` is a scratch file for standard error.
// `extraEnv` ("NAME=value" each) is added to this process's environment for the child.
RunResult runProgram(const std::vector<std::string>& argv, const std::string& errPath,
                     const std::string& stdoutPath = {}, const std::vector<std::string>& extraEnv = {});

// True when `program` can be found on PATH.
bool programExists(const std::string& program);

}  // namespace assetgen
