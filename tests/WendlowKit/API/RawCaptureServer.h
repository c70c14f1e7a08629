#pragma once
// A one-request-at-a-time HTTP server on 127.0.0.1 that keeps each request's bytes exactly as
// they arrived (request line, header block, body) and answers with a fixed reply. For checks
// that a parsing server would hide: multipart bodies byte for byte, header values with their
// trailing blanks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Loopback.h"

namespace wendlow::test {

class RawCaptureServer {
 public:
  struct Request {
    std::string head;  // request line and headers, up to and without the blank line
    std::string body;
    /// The value of a header exactly as sent (name matched without regard to case), or nothing.
    std::optional<std::string> header(const std::string& name) const {
      std::size_t pos = head.find("\r\n");
      while (pos != std::string::npos && pos + 2 < head.size()) {
        std::size_t end = head.find("\r\n", pos + 2);
        std::string line = head.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos && colon == name.size() &&
            strncasecmp(line.data(), name.data(), name.size()) == 0) {
          std::size_t v = colon + 1;
          while (v < line.size() && line[v] == ' ') ++v;
          return line.substr(v);
        }
        pos = end;
      }
      return std::nullopt;
    }
  };

  RawCaptureServer() {
    auto listener = test::listenOnLoopback();
    fd_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~RawCaptureServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  RawCaptureServer(const RawCaptureServer&) = delete;
  RawCaptureServer& operator=(const RawCaptureServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void reply(int status, std::string body) {
    std::lock_guard lk(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::vector<Request> requests() const {
    std::lock_guard lk(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      handle(c);
      ::close(c);
    }
  }
  void handle(int c) {
    std::string data;
    char buf[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t want = 0;
    while (true) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      data.append(buf, static_cast<std::size_t>(n));
      if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
        Request probe{data.substr(0, headEnd), {}};
        want = std::strtoul(probe.header("Content-Length").value_or("0").c_str(), nullptr, 10);
      }
      if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
    }
    std::string response;
    {
      std::lock_guard lk(mutex_);
      requests_.push_back({data.substr(0, headEnd), data.substr(headEnd + 4, want)});
      response = "HTTP/1.1 " + std::to_string(status_) +
                 " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body_.size()) +
                 "\r\nConnection: close\r\n\r\n" + body_;
    }
    ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_ = "{}";
  std::vector<Request> requests_;
};

}  // namespace wendlow::test
