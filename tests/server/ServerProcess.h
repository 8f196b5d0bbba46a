#pragma once
// The real wompelcar-server as a child process: started with arguments, its
// port read from the first line it prints, its exit waited for with a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace wompel::server::testing {

struct ServerChild {
  pid_t pid = -1;
  int port = 0;  // 0 when the server never named one
};

inline std::string serverExecutable() { return std::string(WOMPEL_BINARY_DIR) + "/bin/wompelcar-server"; }

// `token` null: no WOMPEL_API_TOKEN in its environment. `stderrFile` empty:
// its stderr is ours.
inline ServerChild launchServer(const std::vector<std::string>& args, const char* token,
                                const std::string& stderrFile = {}) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    if (!stderrFile.empty()) {
      const int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
    }
    if (token) {
      ::setenv("WOMPEL_API_TOKEN", token, 1);
    } else {
      ::unsetenv("WOMPEL_API_TOKEN");
    }
    const std::string exe = serverExecutable();
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The first line names the port; a server that never says it is not waited for long.
  std::string line;
  char c;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    if (::read(out[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  ::close(out[0]);
  ServerChild child{pid, 0};
  if (const auto colon = line.rfind(':'); colon != std::string::npos) child.port = std::atoi(line.c_str() + colon + 1);
  return child;
}

// The exit code; -1 (and the process killed) when it has not ended within 20 s.
inline int waitServerExit(pid_t pid) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "process " << pid << " did not end within 20 s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace wompel::server::testing
