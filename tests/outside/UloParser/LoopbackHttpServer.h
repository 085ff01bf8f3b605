// A small HTTP server on 127.0.0.1 for one test: it answers, fails, stalls or sends garbage, and
// keeps the request lines it saw. It stops with the test, and by itself after 30 seconds.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace txtest {

class LoopbackHttpServer {
 public:
  enum class Mode { Answer, Stall, Garbage, Close };

  LoopbackHttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackHttpServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  int port() const { return port_; }
  std::string Url(const std::string& path = "/ulo") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void Set(Mode mode, int status = 200, std::string body = {}) {
    std::lock_guard<std::mutex> guard(lock_);
    mode_ = mode;
    status_ = status;
    body_ = std::move(body);
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

 private:
  static bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }

  void Serve() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      if (!WaitReadable(listener_, 50)) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Handle(fd, deadline);
      close(fd);
    }
  }

  void Handle(int fd, std::chrono::steady_clock::time_point deadline) {
    Mode mode;
    int status;
    std::string body;
    {
      std::lock_guard<std::mutex> guard(lock_);
      mode = mode_;
      status = status_;
      body = body_;
    }
    if (mode == Mode::Close) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      if (!WaitReadable(fd, 2000)) break;
      ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(request.substr(0, request.find("\r\n")));
    }
    if (mode == Mode::Stall) {
      while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return;
    }
    std::string response;
    if (mode == Mode::Garbage) {
      for (int i = 0; i < 4096; ++i) response += static_cast<char>((i * 7919 + 13) & 0xFF);
    } else {
      response = "HTTP/1.1 " + std::to_string(status) +
                 " X\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body;
    }
    size_t sent = 0;
    while (sent < response.size()) {
      ssize_t n = send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  Mode mode_ = Mode::Answer;
  int status_ = 200;
  std::string body_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace txtest
