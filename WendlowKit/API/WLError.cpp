/*
 * Builds WLError values through the three factories, and the constructor fixes each kind's
 * user-facing description. Server errors show the server's message; the other two kinds show a
 * fixed sentence and carry an empty message and status 0.
 */
#include "WendlowKit/API/WLError.h"

#include <utility>

namespace wendlow {

WLError::WLError(Kind kind, std::string message, long status)
    : kind_(kind), message_(std::move(message)), status_(status) {
  switch (kind_) {
    case Kind::server:
      description_ = message_;
      break;
    case Kind::unauthorized:
      description_ = "Your session has expired. Sign in again.";
      break;
    case Kind::badResponse:
      description_ = "Unexpected response from the server.";
      break;
  }
}

WLError WLError::server(std::string message, long status) { return WLError(Kind::server, std::move(message), status); }
WLError WLError::unauthorized() { return WLError(Kind::unauthorized, {}, 0); }
WLError WLError::badResponse() { return WLError(Kind::badResponse, {}, 0); }

}  // namespace wendlow
