// Many keep-alive connections to a running score server on 127.0.0.1, driven
// from one epoll loop, each sending ranking requests for one player.
//
//   bench_server_connections PORT TOKEN hold N      N connections held open; two rounds of one
//                                                   request on each, all of them must be answered
//   bench_server_connections PORT TOKEN fair N SEC  N connections each sending its next request as
//                                                   soon as its reply is in, for SEC seconds:
//                                                   requests per connection (no connection starved)
//
// Prints one line of results; exit status 1 when a connection went unanswered.
// bench/server_http_vs_nginx.sh runs both.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
  int fd = -1;
  std::string in;
  long answered = 0;
  bool waiting = false;  // a request is out
  bool broken = false;
};

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Length of the first complete reply in `in`, 0 while it is incomplete.
std::size_t completeReply(const std::string& in, bool& ok) {
  const auto end = in.find("\r\n\r\n");
  if (end == std::string::npos) return 0;
  ok = in.rfind("HTTP/1.1 200 ", 0) == 0;
  const auto cl = in.find("Content-Length: ");
  if (cl == std::string::npos || cl > end) return end + 4;
  const std::size_t body = std::strtoul(in.c_str() + cl + 16, nullptr, 10);
  return in.size() >= end + 4 + body ? end + 4 + body : 0;
}

bool sendRequest(Connection& c, const std::string& request) {
  // Small requests on loopback fit the socket buffer at once.
  if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    c.broken = true;
    return false;
  }
  c.waiting = true;
  return true;
}

// Reads what is there; returns the number of replies completed.
int readReplies(Connection& c, bool& allOk) {
  char buf[16384];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.in.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) c.broken = true;
    break;
  }
  int done = 0;
  for (bool ok = false; std::size_t len = completeReply(c.in, ok);) {
    c.in.erase(0, len);
    allOk = allOk && ok;
    ++done;
    ++c.answered;
    c.waiting = false;
  }
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s PORT TOKEN hold N | fair N SECONDS\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string token = argv[2], mode = argv[3];
  const int count = std::atoi(argv[4]);
  const double seconds = argc > 5 ? std::atof(argv[5]) : 5;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  const std::string request = "GET /api/v2/highscore/wompelcar/money/ranking HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "apitoken: " + token + "\r\nCache-Control: no-cache\r\nnickname: Spieler7#1007\r\n\r\n";
  std::vector<Connection> conns(static_cast<std::size_t>(count));
  const int ep = ::epoll_create1(0);
  int opened = 0;
  for (std::size_t i = 0; i < conns.size(); ++i) {
    conns[i].fd = connectTo(port);
    if (conns[i].fd < 0) continue;
    ++opened;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = i;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &ev);
  }
  if (opened < count) {
    std::printf("opened %d of %d connections\n", opened, count);
    return 1;
  }

  bool allOk = true;
  std::vector<epoll_event> events(1024);
  // Runs until `until` or until keepGoing() says no.
  const auto pump = [&](Clock::time_point until, auto&& onReply, auto&& keepGoing) {
    while (Clock::now() < until && keepGoing()) {
      const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 50);
      for (int e = 0; e < n; ++e) {
        Connection& c = conns[events[static_cast<std::size_t>(e)].data.u64];
        for (int r = readReplies(c, allOk); r > 0; --r) onReply(c);
        if (c.broken) ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
      }
    }
  };

  if (mode == "hold") {
    long answeredRounds[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
      const auto t0 = Clock::now();
      for (auto& c : conns) sendRequest(c, request);
      long answered = 0;
      pump(Clock::now() + std::chrono::seconds(30), [&](Connection&) { ++answered; },
           [&] { return answered < count; });
      answeredRounds[round] = answered;
      std::printf("round %d: %ld of %d connections answered in %.2f s\n", round + 1, answered, count,
                  std::chrono::duration<double>(Clock::now() - t0).count());
      std::fflush(stdout);
      ::sleep(1);  // all of them idle, well inside the keep-alive time
    }
    long broken = std::count_if(conns.begin(), conns.end(), [](const Connection& c) { return c.broken; });
    std::printf("hold %d: %ld and %ld answered, %ld closed, all 200: %s\n", count, answeredRounds[0],
                answeredRounds[1], broken, allOk ? "yes" : "no");
    return (answeredRounds[0] == count && answeredRounds[1] == count && allOk) ? 0 : 1;
  }

  for (auto& c : conns) sendRequest(c, request);
  const auto t0 = Clock::now();
  pump(
      t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
      [&](Connection& c) {
        if (!c.broken) sendRequest(c, request);
      },
      [] { return true; });
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<long> per;
  long total = 0;
  for (const auto& c : conns) {
    per.push_back(c.answered);
    total += c.answered;
  }
  std::sort(per.begin(), per.end());
  std::printf("fair %d: %.0f requests/s, per connection min %ld median %ld max %ld, starved %ld, all 200: %s\n",
              count, total / elapsed, per.front(), per[per.size() / 2], per.back(),
              static_cast<long>(std::count(per.begin(), per.end(), 0L)), allOk ? "yes" : "no");
  return per.front() > 0 && allOk ? 0 : 1;
}
