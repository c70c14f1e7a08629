#pragma once
// The API client's error, and the interface of errors whose description may be shown to a person.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace wendlow {

/// An error that carries a sentence written for the user (not a technical message).
class LocalizedError {
 public:
  virtual ~LocalizedError() = default;
  virtual std::optional<std::string> errorDescription() const = 0;
};

/// What the app API answered when a call did not succeed.
class WLError : public std::exception, public LocalizedError {
 public:
  enum class Kind { server, unauthorized, badResponse };

  static WLError server(std::string message, long status);
  static WLError unauthorized();
  static WLError badResponse();

  Kind kind() const noexcept { return kind_; }
  /// The server's message (server only; empty otherwise).
  const std::string& message() const noexcept { return message_; }
  /// The HTTP status (server only; 0 otherwise).
  long status() const noexcept { return status_; }

  std::optional<std::string> errorDescription() const override { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const WLError& a, const WLError& b) {
    return a.kind_ == b.kind_ && a.message_ == b.message_ && a.status_ == b.status_;
  }

 private:
  WLError(Kind kind, std::string message, long status);
  Kind kind_;
  std::string message_;
  long status_;
  std::string description_;
};

/// A request refused before anything was sent: a path segment, header or URL the client will not
/// put on the wire. The reason names the rule, never the refused text.
class RequestRefused : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace wendlow
