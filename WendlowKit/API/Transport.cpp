#include "WendlowKit/API/Transport.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"

#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Platform/CurlLibrary.h"

namespace wendlow {

namespace {

using Clock = std::chrono::steady_clock;
// The wait of a transport thread with nothing in flight: until it is woken, as good as forever.
constexpr std::chrono::milliseconds kIdleWait{std::numeric_limits<int>::max()};
using Kind = TransportError::Kind;

bool hasControlBreak(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

namespace {

/// A fixed text per kind; `other` reads "transport: the request failed".
constexpr EnumTable<TransportError::Kind, 11> descriptions{{{
    {TransportError::Kind::notConnected, "transport: not connected to the internet"},
    {TransportError::Kind::connectionLost, "transport: the network connection was lost"},
    {TransportError::Kind::timedOut, "transport: the request timed out"},
    {TransportError::Kind::cancelled, "transport: cancelled"},
    {TransportError::Kind::cannotFindHost, "transport: cannot find the host"},
    {TransportError::Kind::cannotConnectToHost, "transport: cannot connect to the host"},
    {TransportError::Kind::secureConnectionFailed, "transport: a secure connection could not be made"},
    {TransportError::Kind::badURL, "transport: unsupported URL"},
    {TransportError::Kind::tooManyRedirects, "transport: too many redirects"},
    {TransportError::Kind::tooLarge, "transport: the answer is too large"},
    {TransportError::Kind::redirectRefused, "transport: a redirect was refused"},
}}};

}  // namespace

TransportError::TransportError(Kind kind) : kind_(kind) {}

TransportError TransportError::libraryMissing() {
  TransportError error(Kind::other);
  error.text_ = "transport: could not load the network library (libcurl.so.4)";
  return error;
}

const char* TransportError::what() const noexcept {
  if (text_) return text_;
  const std::string_view text = descriptions.text(kind_);
  return text.empty() ? "transport: the request failed" : text.data();
}

LeastProgress::LeastProgress(std::chrono::milliseconds idle, Clock::time_point start)
    : window_(idle * windowInIdleTimeOuts),
      needed_(std::max<std::uint64_t>(1, bytesPerSecond * static_cast<std::uint64_t>(window_.count()) / 1000)),
      since_(start) {}

void LeastProgress::moved(std::uint64_t bytes, Clock::time_point now) {
  if (!running_) {
    running_ = true;
    since_ = now;
  }
  moved_ += bytes;
  if (moved_ < needed_) return;
  since_ = now;
  moved_ = 0;
}

namespace detail {

// A request's progress over all of its hops.
struct RequestProgress {
  LeastProgress window;
  // The most of the body that the far end of any hop has received: a hop that sends the body again
  // moves the request forward only beyond it.
  std::uint64_t bodyReceived = 0;
};

}  // namespace detail

namespace {

// The most of a connection's bytes the kernel keeps queued unsent. Over a slow uplink whatever sits there,
// and what is on its way, goes out ahead of anything written after it. An HTTP/2 server's settings arrive
// once a body has begun to go out, and their acknowledgement then waits behind the rest of the data frame
// being written (up to kBodyPiece) and what this lets queue: with 8 KiB here, some 6 s at 2 KiB a second,
// and the server waits 10 s for it (nghttpx's default); with 16 KiB, or none, it comes too late. A link of
// 100 Mbit/s drains 8 KiB in under a millisecond, and the transport thread refills it as it drains.
constexpr int kUnsentLowWater = 8 << 10;
// The most of a request's body curl takes from it at a time over TLS, where the request may go over HTTP/2.
// There each piece goes out as a data frame of its own, and a frame the connection has begun to write goes
// out whole before any other: the connection's own frames (a settings acknowledgement, a ping's answer)
// wait behind at most this much of a body, rather than behind a frame of 16 KiB.
constexpr std::size_t kBodyPiece = 4 << 10;
// What a connection may still hold unsent after a body's last byte has gone out: a few small frames of
// its own (an acknowledgement, a window update, a ping's answer), each in a TLS record of its own.
constexpr int kTrailingFrameBytes = 256;

// The sockets of the transport's connections. curl opens and closes them through these callbacks, so
// that a transfer can find the one its connection uses (curl names it only once the transfer is over)
// and ask how much of what was handed to the connection its far end has acknowledged.
//
// Each socket keeps two counts: the request bodies' bytes handed to its connection (curl counts a body's
// byte as sent once it is in curl's own buffers, which may be before it reaches the socket), and the
// bytes the far end has acknowledged (the kernel's count). A connection that carries several requests
// at once (HTTP/2 streams) sends their bytes in an order of its own: which request's bytes the far end
// has acknowledged cannot be told, only that the connection's uplink moves.
class OpenSockets {
 public:
  struct Bound {
    curl_socket_t fd = CURL_SOCKET_BAD;
    std::uint64_t serial = 0;  // tells a socket from a later one given the same number
  };
  struct Counts {
    std::uint64_t handed = 0;  // bodies' bytes handed to the connection since it opened
    // Bytes the far end has acknowledged since the first request went out on the connection: bodies'
    // bytes, and what goes with them (request heads, framing, TLS records).
    std::uint64_t acknowledged = 0;
  };

  static curl_socket_t open(void* self, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    if (address->socktype == SOCK_STREAM) {
      // The kernel takes no more of what the connection writes while this much of it waits unsent: the
      // rest waits in curl, where the connection's own frames (an HTTP/2 settings acknowledgement, a
      // ping's answer) go ahead of a body's.
      const int lowWater = kUnsentLowWater;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowWater, sizeof lowWater);
    }
    auto* sockets = static_cast<OpenSockets*>(self);
    std::lock_guard lk(sockets->m_);
    sockets->ledgers_[fd] = Ledger{++sockets->next_, {}, std::nullopt};
    return fd;
  }

  static int close(void* self, curl_socket_t fd) {
    auto* sockets = static_cast<OpenSockets*>(self);
    {
      std::lock_guard lk(sockets->m_);
      if (auto it = sockets->ledgers_.find(fd); it != sockets->ledgers_.end()) {
        // What the far end took is still asked after the socket is gone: by a request curl sends again on
        // another connection once this one has died under it.
        Ledger& ledger = it->second;
        if (ledger.base) {
          observe(ledger, fd);
          sockets->closed_.push_back({ledger.serial, ledger.counts.acknowledged});
          if (sockets->closed_.size() > kClosedKept) sockets->closed_.pop_front();
        }
        sockets->ledgers_.erase(it);
      }
    }
    return ::close(fd);
  }

  // Our TCP socket connected from `localIp`:`localPort` to `remoteIp`:`remotePort`; nothing when none is.
  std::optional<Bound> find(const char* localIp, long localPort, const char* remoteIp, long remotePort) {
    if (!localIp || !remoteIp) return std::nullopt;
    std::lock_guard lk(m_);
    for (const auto& [fd, ledger] : ledgers_) {
      int protocol = 0;
      socklen_t size = sizeof protocol;
      if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) != 0 || protocol != IPPROTO_TCP) continue;
      if (endpointIs(fd, ::getsockname, localIp, localPort) && endpointIs(fd, ::getpeername, remoteIp, remotePort))
        return Bound{fd, ledger.serial};
    }
    return std::nullopt;
  }

  // `bytes` more of a request's body went to the connection.
  void handed(const Bound& socket, std::uint64_t bytes) {
    std::lock_guard lk(m_);
    if (Ledger* ledger = find(socket)) ledger->counts.handed += bytes;
  }

  // The socket's counts now; nothing when it has been closed since, or cannot tell what the far end has
  // acknowledged.
  std::optional<Counts> counts(const Bound& socket) {
    std::lock_guard lk(m_);
    Ledger* ledger = find(socket);
    if (!ledger || !observe(*ledger, socket.fd)) return std::nullopt;
    return ledger->counts;
  }

  // The bytes the socket's far end had acknowledged (as counts() counts them) at the last look before it
  // closed, or now while it is open; nothing when that cannot be told.
  std::optional<std::uint64_t> acknowledgedAtLast(const Bound& socket) {
    std::lock_guard lk(m_);
    if (Ledger* ledger = find(socket)) {
      if (!ledger->base || !observe(*ledger, socket.fd)) return std::nullopt;
      return ledger->counts.acknowledged;
    }
    for (const auto& [serial, acknowledgedAtClose] : closed_)
      if (serial == socket.serial) return acknowledgedAtClose;
    return std::nullopt;
  }

  // True while bytes handed to the socket wait in it, unsent or unacknowledged.
  bool holdsUnacknowledged(const Bound& socket) {
    std::lock_guard lk(m_);
    int queued = 0;
    return find(socket) && ::ioctl(socket.fd, SIOCOUTQ, &queued) == 0 && queued > 0;
  }

  // Bytes that wait in the socket not yet sent; nothing when it has been closed since.
  std::optional<int> unsent(const Bound& socket) {
    std::lock_guard lk(m_);
    int queued = 0;
    if (!find(socket) || ::ioctl(socket.fd, SIOCOUTQNSD, &queued) != 0) return std::nullopt;
    return queued;
  }

  // Ends the connection at once: what waits in the socket is dropped, never sent, and the far end is
  // told with a reset. Every request on it then fails.
  void reset(const Bound& socket) {
    std::lock_guard lk(m_);
    Ledger* ledger = find(socket);
    if (!ledger) return;
    // A disconnected socket's counts start again from nothing: what its far end took stays as it is now.
    if (ledger->base) observe(*ledger, socket.fd);
    ledger->frozen = true;
    const linger abort{1, 0};
    ::setsockopt(socket.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(socket.fd, &unspecified, sizeof unspecified);  // a TCP socket's disconnect
  }

 private:
  struct Ledger {
    std::uint64_t serial = 0;
    Counts counts;
    std::optional<std::uint64_t> base;  // the socket's acknowledged bytes before the first request
    bool frozen = false;                // reset by this side: the kernel's count is gone
  };
  // Closed sockets whose acknowledged bytes are kept, the latest last.
  static constexpr std::size_t kClosedKept = 64;

  // Takes the kernel's count of acknowledged bytes into the ledger; false when it cannot be read. The
  // first look comes before the first request goes out on the connection: what went before (the TLS
  // handshake) is no request's.
  static bool observe(Ledger& ledger, curl_socket_t fd) {
    if (ledger.frozen) return ledger.base.has_value();
    const std::optional<std::uint64_t> now = acknowledged(fd);
    if (!now) return false;
    if (!ledger.base) ledger.base = *now;
    const std::uint64_t since = *now - std::min(*now, *ledger.base);
    ledger.counts.acknowledged = std::max(ledger.counts.acknowledged, since);
    return true;
  }

  // The bytes the far end has acknowledged since the connection opened (the kernel's count).
  static std::optional<std::uint64_t> acknowledged(curl_socket_t fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
      return std::nullopt;
    return info.tcpi_bytes_acked;
  }

  Ledger* find(const Bound& socket) {
    auto it = ledgers_.find(socket.fd);
    return it == ledgers_.end() || it->second.serial != socket.serial ? nullptr : &it->second;
  }

  using NameOf = int (*)(int, sockaddr*, socklen_t*);
  static bool endpointIs(curl_socket_t fd, NameOf nameOf, const char* ip, long port) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (nameOf(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
    char text[INET6_ADDRSTRLEN] = {};
    long actualPort = 0;
    if (address.ss_family == AF_INET) {
      const auto& in = reinterpret_cast<const sockaddr_in&>(address);
      if (!::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) return false;
      actualPort = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
      if (!::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text)) return false;
      actualPort = ntohs(in6.sin6_port);
    } else {
      return false;
    }
    return actualPort == port && std::string_view(text) == ip;
  }

  std::mutex m_;
  std::map<curl_socket_t, Ledger> ledgers_;
  std::deque<std::pair<std::uint64_t, std::uint64_t>> closed_;  // serial, acknowledged at close
  std::uint64_t next_ = 0;
};

struct Transfer {
  Transfer(const CurlFunctions* functions, OpenSockets* openSockets) : curl(functions), sockets(openSockets) {}
  const CurlFunctions* curl;
  OpenSockets* sockets;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string requestBody;
  std::size_t bodyRead = 0;  // of requestBody, what curl has taken so far
  std::string responseBody;
  std::chrono::milliseconds idle{60000};
  // The request's progress, carried over from an earlier hop; set when the first hop is added.
  std::optional<detail::RequestProgress> progress;
  std::size_t maxBody = 0;
  std::size_t received = 0;
  std::function<bool(std::string_view)> sink;
  bool tooLarge = false;
  bool errorBodyCut = false;  // a non-2xx body was cut at maxErrorBodyBytes: the answer is complete
  // Transport-thread state.
  Clock::time_point lastActivity{};
  // The socket of the hop's connection, once it is known and tells what its far end acknowledges;
  // without it a body's byte counts as received once it is handed over.
  std::optional<OpenSockets::Bound> socket;
  OpenSockets::Counts atStart;     // the socket's counts when this hop's body began to go out on it
  std::uint64_t acknowledged = 0;  // the socket's acknowledged count at the last look
  curl_off_t lastDown = 0;         // answer bytes so far, on this connection
  curl_off_t lastUp = 0;           // body bytes handed to this connection so far
  std::uint64_t bodyReceived = 0;  // without a socket: of those, the most counted as received
  std::uint64_t earlierHops = 0;   // of the body, what an earlier hop's far end received
  // A request other than a read goes out once: curl, which sends a request again on a fresh connection
  // when the one it reused dies before any answer, may do so only while none of it has reached the far end.
  bool sendsOnce = false;
  int attempts = 0;                  // connections the hop's request has gone out on
  bool resendRefused = false;        // curl was stopped from sending it again
  bool mayHaveArrivedWhole = false;  // then: the far end may have taken the whole body
  // Completion, guarded by m.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::optional<Kind> error;
  bool outcomeUnknown = false;  // the error came once the whole body had left this machine
  long status = 0;

  ~Transfer() {
    if (easy) curl->curl_easy_cleanup(easy);
    if (headers) curl->curl_slist_free_all(headers);
  }
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->maxBody && t->received + n > t->maxBody) {
    t->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  t->received += n;
  long status = 0;
  t->curl->curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status < 300) {
    if (t->sink) return t->sink(std::string_view(data, n)) ? n : 0;
  } else if (t->responseBody.size() + n > HttpResponse::maxErrorBodyBytes) {
    // Only the start of any other answer is read (its message): the rest is never taken in, and
    // the transfer ends here as a complete answer.
    t->responseBody.append(data, HttpResponse::maxErrorBodyBytes - t->responseBody.size());
    t->errorBodyCut = true;
    return 0;
  }
  t->responseBody.append(data, n);
  return n;
}

// Gives curl the next piece of the request's body.
size_t readBody(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = std::min({size * count, kBodyPiece, t->requestBody.size() - t->bodyRead});
  std::memcpy(buffer, t->requestBody.data() + t->bodyRead, n);
  t->bodyRead += n;
  return n;
}

// Takes the body back to `offset`, for curl to send it again from there (on a new connection).
int seekBody(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > t->requestBody.size())
    return CURL_SEEKFUNC_CANTSEEK;
  t->bodyRead = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// Whether some of the hop's body may still be on its way to the far end: not all of it handed to the
// connection yet, or not all that the connection was handed acknowledged (the hop's own bytes and, on a
// shared connection, other requests' too).
bool bodyOnItsWay(const Transfer& t, std::uint64_t handed, std::uint64_t acknowledged) {
  if (t.requestBody.empty()) return false;
  return t.lastUp < static_cast<curl_off_t>(t.requestBody.size()) || acknowledged < handed;
}

// Takes in what the hop has moved by `now`: `down` bytes of answer so far, and `up` bytes of body handed
// to the connection. An answer's byte moves the request. While its body is on its way, so does every
// byte the connection's far end acknowledges: alone on its connection these are the request's own
// bytes; on a connection it shares, they may be others', sent while its own wait their turn, and a
// request that waits in a connection that moves is not stuck. The window counts a body's bytes only
// beyond what an earlier hop's far end received (a body sent again to the next hop moves it no further).
void takeProgress(Transfer& t, curl_off_t down, curl_off_t up, Clock::time_point now) {
  bool moved = false;
  if (down > t.lastDown) {
    t.progress->window.moved(static_cast<std::uint64_t>(down - t.lastDown), now);
    moved = true;
  }
  t.lastDown = down;
  // Without a body only the answer moves; a socket closed since (its ledger gone) says nothing more.
  std::optional<OpenSockets::Counts> counts =
      t.socket && !t.requestBody.empty() ? t.sockets->counts(*t.socket) : std::nullopt;
  if (t.requestBody.empty() || (t.socket && !counts)) {
    t.lastUp = std::max(t.lastUp, up);
    if (moved) t.lastActivity = now;
    return;
  }
  if (up < t.lastUp) {  // sent anew: what went before counts for nothing more
    t.lastUp = 0;
    t.bodyReceived = 0;
    if (counts) t.atStart = *counts;
  }
  if (up > t.lastUp && t.socket) {
    t.sockets->handed(*t.socket, static_cast<std::uint64_t>(up - t.lastUp));
    if (counts) counts->handed += static_cast<std::uint64_t>(up - t.lastUp);
  }
  detail::RequestProgress& progress = *t.progress;
  if (counts) {
    // On its way until this look: what the far end acknowledged since the last one counts, the bytes that
    // complete the body among them.
    const bool onItsWay = bodyOnItsWay(t, counts->handed, t.acknowledged) || up > t.lastUp;
    const std::uint64_t fresh = counts->acknowledged - std::min(counts->acknowledged, t.acknowledged);
    t.acknowledged = std::max(t.acknowledged, counts->acknowledged);
    if (onItsWay && fresh > 0) {
      moved = true;
      // Its own bytes the far end may have: alone on the connection, just that; beside other bodies, an
      // upper bound.
      const std::uint64_t own = std::min(static_cast<std::uint64_t>(std::max<curl_off_t>(up, 0)),
                                         t.acknowledged - std::min(t.acknowledged, t.atStart.acknowledged));
      const bool shared = counts->handed - t.atStart.handed > static_cast<std::uint64_t>(std::max<curl_off_t>(up, 0)) ||
                          t.atStart.acknowledged < t.atStart.handed;
      if (shared) {
        // The connection's bytes count while it waits its turn (before any of its own has gone out, too),
        // but not while it sends again what an earlier hop's far end received.
        if (t.earlierHops == 0 || own > t.earlierHops) progress.window.moved(fresh, now);
      } else if (own > progress.bodyReceived) {
        progress.window.moved(own - progress.bodyReceived, now);
      }
      progress.bodyReceived = std::max(progress.bodyReceived, own);
    }
  } else {
    const auto handed = static_cast<std::uint64_t>(std::max<curl_off_t>(up, 0));
    if (handed > t.bodyReceived) {
      t.bodyReceived = handed;
      moved = true;
      if (handed > progress.bodyReceived) {
        progress.window.moved(handed - progress.bodyReceived, now);
        progress.bodyReceived = handed;
      }
    }
  }
  t.lastUp = std::max(up, t.lastUp);
  if (moved) t.lastActivity = now;
}

curl_off_t sizeSoFar(const Transfer& t, CURLINFO info) {
  curl_off_t size = 0;
  t.curl->curl_easy_getinfo(t.easy, info, &size);
  return size;
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  takeProgress(*t, dlnow, ulnow, Clock::now());
  return 0;
}

// Whether curl may send the hop's request again, now that the connection it went out on has died before
// any answer: only when none of it can have reached the far end. That is the race of a kept connection
// its server closed while it lay idle, whose close had not yet arrived when the request went out: the
// server's side refused the request's bytes and acknowledged none of them. Once the far end has taken
// some (a server or a front that read the request, then closed without answering), it may have acted on
// it, and a second copy would act again.
bool maySendAgain(Transfer& t) {
  if (!t.sendsOnce) return true;
  const std::optional<std::uint64_t> acknowledged = t.socket ? t.sockets->acknowledgedAtLast(*t.socket) : std::nullopt;
  const std::optional<std::uint64_t> taken =
      acknowledged ? std::optional(*acknowledged - std::min(*acknowledged, t.atStart.acknowledged)) : std::nullopt;
  if (taken == std::uint64_t{0}) return true;
  // Its bytes go out head first: a far end that took fewer than the body's cannot hold all of it.
  t.mayHaveArrivedWhole = !t.requestBody.empty() && (!taken || *taken >= t.requestBody.size());
  return false;
}

// Called once the hop's connection is ready, new or reused, before the request goes out on it.
int onConnection(void* user, char* remoteIp, char* localIp, int remotePort, int localPort) {
  auto* t = static_cast<Transfer*>(user);
  if (++t->attempts > 1 && !maySendAgain(*t)) {
    t->resendRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  // The request goes out from its start on this connection. A body's progress is read off the socket, and
  // what the far end took of a request that goes out once.
  t->socket = t->requestBody.empty() && !t->sendsOnce ? std::nullopt
                                                      : t->sockets->find(localIp, localPort, remoteIp, remotePort);
  std::optional<OpenSockets::Counts> counts = t->socket ? t->sockets->counts(*t->socket) : std::nullopt;
  if (!counts) t->socket.reset();
  t->atStart = counts.value_or(OpenSockets::Counts{});
  t->acknowledged = t->atStart.acknowledged;
  t->lastDown = 0;
  t->lastUp = 0;
  t->bodyReceived = 0;
  return CURL_PREREQFUNC_OK;
}

Kind mapCurlCode(CURLcode code, long osErrno) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return Kind::timedOut;
    case CURLE_ABORTED_BY_CALLBACK:
      return Kind::cancelled;
    case CURLE_COULDNT_RESOLVE_HOST:
      return Kind::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      if (osErrno == ENETUNREACH || osErrno == ENETDOWN) return Kind::notConnected;
      return Kind::cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
      if (osErrno == ENETUNREACH || osErrno == ENETDOWN) return Kind::notConnected;
      return Kind::connectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return Kind::secureConnectionFailed;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return Kind::badURL;
    case CURLE_TOO_MANY_REDIRECTS:
      return Kind::tooManyRedirects;
    default:
      return Kind::other;
  }
}

}  // namespace

struct Transport::Impl {
  // Set once by start(); null before, and when the library could not be loaded.
  std::once_flag started;
  const CurlFunctions* curl = nullptr;
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::mutex shareLocks[CURL_LOCK_DATA_LAST];

  std::mutex queueMutex;
  std::vector<std::shared_ptr<Transfer>> toAdd;
  std::vector<std::shared_ptr<Transfer>> toCancel;
  bool stopping = false;

  std::mutex settingsMutex;
  std::string loopbackCAFile;

  // Outlives the multi handle, whose clean-up in the destructor closes the sockets still open.
  OpenSockets sockets;
  std::atomic<long> connections{0};
  std::atomic<std::uint64_t> wakeups{0};
  std::map<CURL*, std::shared_ptr<Transfer>> active;  // worker thread only
  std::thread worker;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->shareLocks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->shareLocks[data].unlock(); }

  // Loads the library and starts the transport thread, on the first request: a process that sends
  // none never loads it. Null when the library cannot be loaded.
  const CurlFunctions* start() {
    std::call_once(started, [this] {
      const CurlFunctions* f = CurlLibrary::functions();
      if (!f) return;
      share = f->curl_share_init();
      f->curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
      f->curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
      f->curl_share_setopt(share, CURLSHOPT_USERDATA, this);
      f->curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      f->curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      multi = f->curl_multi_init();
      f->curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 64L);
      f->curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
      curl = f;
      std::lock_guard lk(queueMutex);
      // After a shutdown no transfer is taken, so no thread is needed.
      if (!stopping) worker = std::thread([this] { run(); });
    });
    return curl;
  }

  ~Impl() {
    stop();
    if (!curl) return;
    curl->curl_multi_cleanup(multi);
    curl->curl_share_cleanup(share);
  }

  // Called on one thread at a time (the process's end, then the destructor).
  void stop() {
    bool running = false;
    {
      std::lock_guard lk(queueMutex);
      stopping = true;
      running = worker.joinable();
    }
    if (!running) return;
    curl->curl_multi_wakeup(multi);
    worker.join();
  }

  // Takes its own reference: the caller's may be the one in `active`, which the erase below ends.
  void finish(std::shared_ptr<Transfer> t, std::optional<Kind> error) {
    bool outcomeUnknown = false;
    if (t->resendRefused) {
      // The connection it went out on is gone; whether the far end acted on what it took can only be asked.
      outcomeUnknown = t->mayHaveArrivedWhole;
    } else if (error && !t->requestBody.empty()) {
      const bool handedWhole = t->lastUp >= static_cast<curl_off_t>(t->requestBody.size());
      const std::optional<int> unsent = t->socket ? t->sockets->unsent(*t->socket) : std::nullopt;
      // Once the whole body has left this machine (handed over, none of it waiting in the socket), nothing
      // here can call it back: the far end may have it whole, and may act on it, though no answer came.
      // A socket closed since says no more than that it was handed over.
      outcomeUnknown = handedWhole && (!unsent || *unsent <= kTrailingFrameBytes);
      if (t->socket) {
        // A body given up on while some of it may still be on its way would go on to the far end, which
        // may then act on the whole of it though the caller was told it failed; and what of it waits
        // unsent would go out ahead of whatever the connection carries next. The connection ends at once
        // instead, dropping what it has not sent. (A body not handed over whole never reaches its end.)
        const std::optional<OpenSockets::Counts> counts = t->sockets->counts(*t->socket);
        if ((unsent && *unsent > 0) ||
            (handedWhole && (!counts || bodyOnItsWay(*t, counts->handed, counts->acknowledged) ||
                             t->sockets->holdsUnacknowledged(*t->socket))))
          t->sockets->reset(*t->socket);
      }
    }
    curl->curl_multi_remove_handle(multi, t->easy);
    active.erase(t->easy);
    long status = 0;
    if (!error) curl->curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    long opened = 0;
    curl->curl_easy_getinfo(t->easy, CURLINFO_NUM_CONNECTS, &opened);
    connections += opened;
    {
      std::lock_guard lk(t->m);
      t->error = error;
      t->outcomeUnknown = outcomeUnknown;
      t->status = status;
      t->done = true;
    }
    t->cv.notify_all();
  }

  void run() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> adding, cancelling;
      bool stop;
      {
        std::lock_guard lk(queueMutex);
        adding.swap(toAdd);
        cancelling.swap(toCancel);
        stop = stopping;
      }
      auto now = Clock::now();
      for (auto& t : adding) {
        t->lastActivity = now;
        if (!t->progress) t->progress.emplace(detail::RequestProgress{LeastProgress(t->idle, now)});
        t->earlierHops = t->progress->bodyReceived;
        active[t->easy] = t;
        curl->curl_multi_add_handle(multi, t->easy);
      }
      for (auto& t : cancelling)
        if (active.count(t->easy)) finish(t, Kind::cancelled);
      if (stop) {
        while (!active.empty()) finish(active.begin()->second, Kind::cancelled);
        return;
      }

      int running = 0;
      curl->curl_multi_perform(multi, &running);
      int pending = 0;
      while (CURLMsg* msg = curl->curl_multi_info_read(multi, &pending)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = active.find(msg->easy_handle);
        if (it == active.end()) continue;
        std::shared_ptr<Transfer> t = it->second;
        takeProgress(*t, sizeSoFar(*t, CURLINFO_SIZE_DOWNLOAD_T), sizeSoFar(*t, CURLINFO_SIZE_UPLOAD_T), Clock::now());
        CURLcode code = msg->data.result;
        std::optional<Kind> error;
        if (t->resendRefused) {
          error = Kind::connectionLost;
        } else if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t->errorBodyCut)) {
          long osErrno = 0;
          curl->curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &osErrno);
          error = t->tooLarge || code == CURLE_FILESIZE_EXCEEDED ? Kind::tooLarge : mapCurlCode(code, osErrno);
        }
        finish(t, error);
      }

      now = Clock::now();
      // With nothing in flight the thread sleeps until work is queued (a wake-up) or until curl's own
      // timer, however long that is; with transfers in flight it looks at their idle time-outs at
      // least once a second. A window of too little progress is a time-out too.
      auto wait = active.empty() ? kIdleWait : std::chrono::milliseconds(1000);
      std::vector<std::shared_ptr<Transfer>> expired;
      for (auto& [easy, t] : active) {
        // A body whose last bytes are all handed over still moves while the far end takes them in,
        // though curl has nothing more to do for it.
        takeProgress(*t, sizeSoFar(*t, CURLINFO_SIZE_DOWNLOAD_T), sizeSoFar(*t, CURLINFO_SIZE_UPLOAD_T), now);
        const auto deadline = std::min(t->lastActivity + t->idle, t->progress->window.expiry());
        if (deadline <= now) {
          expired.push_back(t);
        } else {
          wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                    std::chrono::milliseconds(1));
        }
      }
      for (auto& t : expired) finish(t, Kind::timedOut);
      if (!expired.empty()) continue;
      // curl shortens the wait to its own timer when that is due sooner. A request queued or a
      // cancellation asked for since the swap above has already woken the multi handle, so the poll
      // returns at once for it.
      curl->curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
      wakeups.fetch_add(1, std::memory_order_relaxed);
    }
  }
};

Transport& Transport::shared() {
  static Transport transport;
  return transport;
}

Transport::Transport() : impl_(std::make_unique<Impl>()) {}
Transport::~Transport() = default;

void Transport::setLoopbackCAFile(std::string path) {
  std::lock_guard lk(impl_->settingsMutex);
  impl_->loopbackCAFile = std::move(path);
}

long Transport::connectionsOpened() const { return impl_->connections.load(); }

std::uint64_t Transport::loopWakeups() const { return impl_->wakeups.load(std::memory_order_relaxed); }

void Transport::shutdown() { impl_->stop(); }

namespace {

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

HttpResponse Transport::perform(const HttpRequest& request, std::stop_token stop) {
  auto origin = Url::parse(request.url);
  HttpRequest hop = request;
  bool leftOrigin = false;
  // One for the whole request: a chain of redirects, with a body or without, never renews it.
  std::optional<detail::RequestProgress> progress;
  for (int redirects = 0;; ++redirects) {
    std::string location;
    HttpResponse response = performOnce(hop, stop, location, progress);
    if (!request.followRedirects || !isRedirect(response.status) || location.empty()) return response;
    if (redirects == request.maxRedirects) throw TransportError(Kind::tooManyRedirects);
    auto from = Url::parse(hop.url);
    auto to = Url::parse(location);
    if (!to || !to->hasAuthority || to->host.empty() || !to->userinfo.empty()) throw TransportError(Kind::badURL);
    const std::string scheme = to->schemeLower();
    if (scheme != "https" && scheme != "http") throw TransportError(Kind::badURL);
    if (from && from->schemeLower() == "https" && scheme == "http") throw TransportError(Kind::redirectRefused);
    if (request.redirectsHttpsOnly && scheme != "https") throw TransportError(Kind::redirectRefused);
    if (!origin || !to->sameOrigin(*origin)) {
      // Whatever a request other than GET carries stays with the origin it was sent to.
      if (request.method != "GET" || request.body) throw TransportError(Kind::redirectRefused);
      leftOrigin = true;
    }
    if (leftOrigin) hop.headers.clear();
    if (response.status == 303 || ((response.status == 301 || response.status == 302) && hop.method == "POST")) {
      hop.method = "GET";
      hop.body.reset();
      std::erase_if(hop.headers, [curl = impl_->curl](const auto& h) {
        return curl->curl_strequal(h.first.c_str(), "Content-Type");
      });
    }
    hop.url = to->text();
  }
}

HttpResponse Transport::performOnce(const HttpRequest& request, std::stop_token stop, std::string& location,
                                    std::optional<detail::RequestProgress>& progress) {
  auto url = Url::parse(request.url);
  if (!url || !url->hasAuthority || url->host.empty() || !url->userinfo.empty()) throw TransportError(Kind::badURL);
  const std::string scheme = url->schemeLower();
  if (scheme != "https" && scheme != "http") throw TransportError(Kind::badURL);
  if (hasControlBreak(request.url) || hasControlBreak(request.method))
    throw std::invalid_argument("transport: control characters in the request line");
  for (const auto& [name, value] : request.headers) {
    if (hasControlBreak(name) || hasControlBreak(value) || name.find(':') != std::string::npos || name.empty())
      throw std::invalid_argument("transport: a header name or value holds a line break or NUL");
  }
  if (stop.stop_requested()) throw TransportError(Kind::cancelled);

  const CurlFunctions* curl = impl_->start();
  if (!curl) throw TransportError::libraryMissing();
  auto t = std::make_shared<Transfer>(curl, &impl_->sockets);
  t->easy = curl->curl_easy_init();
  if (!t->easy) throw TransportError(Kind::other);
  double seconds = request.timeoutSeconds > 0 ? request.timeoutSeconds : 60;
  t->idle = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));

  t->sendsOnce = request.method != "GET" && request.method != "HEAD";
  t->maxBody = request.maxBodyBytes ? request.maxBodyBytes : HttpRequest::defaultMaxBodyBytes;
  t->sink = request.bodySink;
  CURL* e = t->easy;
  curl->curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBody));
  curl->curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl->curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
  curl->curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl->curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are followed by perform(), which decides each hop; paths go out as given, dot
  // segments included, so that what the caller checked is what is sent.
  curl->curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl->curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl->curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  if (scheme == "https") curl->curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
  curl->curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl->curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl->curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl->curl_easy_setopt(e, CURLOPT_USERAGENT, "Wendlow/0.1 (Linux)");
  curl->curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t->idle.count()));
  curl->curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &writeBody);
  curl->curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl->curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl->curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl->curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  curl->curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &OpenSockets::open);
  curl->curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &impl_->sockets);
  curl->curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &OpenSockets::close);
  curl->curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &impl_->sockets);
  curl->curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onConnection);
  curl->curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
  if (isLoopbackHost(url->host)) {
    std::lock_guard lk(impl_->settingsMutex);
    if (!impl_->loopbackCAFile.empty()) curl->curl_easy_setopt(e, CURLOPT_CAINFO, impl_->loopbackCAFile.c_str());
  }

  if (request.method == "GET" && !request.body) {
    curl->curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.body || request.method == "POST" || request.method == "PUT") {
      t->requestBody = request.body.value_or(std::string());
      curl->curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl->curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->requestBody.size()));
      if (scheme == "https") {
        // It may go over HTTP/2: curl takes the body a piece at a time (its size still goes in the head), and
        // takes it again from its start when it sends it anew.
        curl->curl_easy_setopt(e, CURLOPT_READFUNCTION, &readBody);
        curl->curl_easy_setopt(e, CURLOPT_READDATA, t.get());
        curl->curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &seekBody);
        curl->curl_easy_setopt(e, CURLOPT_SEEKDATA, t.get());
      } else {
        // Plain http goes over HTTP/1.1 alone: the body goes out with its head, in the same writes.
        curl->curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.data());
      }
    }
    if (request.method != "POST") curl->curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  t->progress = progress;

  bool hasContentType = false;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    if (value.empty()) line = name + ";";  // curl's form for a header with an empty value
    t->headers = curl->curl_slist_append(t->headers, line.c_str());
    if (curl->curl_strequal(name.c_str(), "Content-Type")) hasContentType = true;
  }
  // curl adds its own form content type to bodies and a 100-continue wait to large ones.
  if (!hasContentType) t->headers = curl->curl_slist_append(t->headers, "Content-Type:");
  t->headers = curl->curl_slist_append(t->headers, "Expect:");
  curl->curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  {
    std::lock_guard lk(impl_->queueMutex);
    if (impl_->stopping) throw TransportError(Kind::cancelled);
    impl_->toAdd.push_back(t);
  }
  curl->curl_multi_wakeup(impl_->multi);

  std::stop_callback onStop(stop, [this, t] {
    {
      std::lock_guard lk(impl_->queueMutex);
      impl_->toCancel.push_back(t);
    }
    impl_->curl->curl_multi_wakeup(impl_->multi);
  });

  std::unique_lock lk(t->m);
  t->cv.wait(lk, [&] { return t->done; });
  if (t->error) throw TransportError(*t->error).setOutcomeUnknown(t->outcomeUnknown);
  progress = t->progress;
  // The handle left the multi handle when the transfer finished; it is this thread's now.
  char* redirect = nullptr;
  if (curl->curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) location = redirect;
  HttpResponse response;
  response.status = t->status;
  response.body = std::move(t->responseBody);
  return response;
}

}  // namespace wendlow
