#include "WendlowKit/Platform/SocketOwner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "WendlowKit/Platform/OutsideFile.h"

namespace wendlow {

namespace {

// TCP states as the kernel numbers them: sockets in these belong to no process any more (TIME_WAIT)
// or not yet (a request socket), and list uid 0 whoever made them. So does the end a process has
// closed while the kernel still finishes the connection (FIN_WAIT2 and the like): it has no inode,
// as no file stands for it any more, and whatever uid it lists is no one's.
constexpr unsigned timeWait = 6;
constexpr unsigned newSynReceived = 12;

bool ownerless(unsigned state, std::uint64_t inode) {
  return state == timeWait || state == newSynReceived || inode == 0;
}

enum class Lookup { found, absent, unavailable };

struct Answer {
  Lookup lookup = Lookup::unavailable;
  uid_t uid = 0;
};

std::size_t addressBytes(int family) { return family == AF_INET6 ? 16 : 4; }

// One exact lookup through NETLINK_SOCK_DIAG: the kernel finds the socket by its four-tuple.
Answer askSockDiag(const TcpEnd& local, const TcpEnd& remote) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return {};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  timeval limit{1, 0};  // the kernel answers at once; never hold the caller if it does not
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = 1;
  message.request.sdiag_family = static_cast<std::uint8_t>(local.family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  message.request.id.idiag_sport = htons(local.port);
  message.request.id.idiag_dport = htons(remote.port);
  std::memcpy(message.request.id.idiag_src, local.address.data(), addressBytes(local.family));
  std::memcpy(message.request.id.idiag_dst, remote.address.data(), addressBytes(remote.family));
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof message))
    return {};

  alignas(nlmsghdr) char buffer[8192];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return {};
  auto* reply = reinterpret_cast<nlmsghdr*>(buffer);
  if (static_cast<std::size_t>(n) < sizeof(nlmsghdr) || reply->nlmsg_len < sizeof(nlmsghdr) ||
      reply->nlmsg_len > static_cast<std::size_t>(n))
    return {};
  if (reply->nlmsg_type == NLMSG_ERROR) {
    if (reply->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return {};
    const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error;
    // ENOENT: the kernel looked and there is no such socket. Anything else: it could not look
    // (no inet_diag support, a filter of the sandbox): say so, and the table is read instead.
    return {error == ENOENT ? Lookup::absent : Lookup::unavailable, 0};
  }
  if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY || reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return {};
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
  if (ownerless(found->idiag_state, found->idiag_inode)) return {Lookup::absent, 0};
  return {Lookup::found, static_cast<uid_t>(found->idiag_uid)};
}

std::optional<std::uint32_t> hexNumber(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <typename Number>
std::optional<Number> decimal(std::string_view text) {
  Number value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6). The kernel prints each 32-bit word of
// the address as the number its network-order bytes make on this machine; the port in host order.
std::optional<TcpEnd> tableEnd(std::string_view text, int family) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::size_t words = family == AF_INET6 ? 4 : 1;
  if (colon != words * 8) return std::nullopt;
  TcpEnd end;
  end.family = family;
  for (std::size_t i = 0; i < words; ++i) {
    std::optional<std::uint32_t> word = hexNumber(text.substr(i * 8, 8), 8);
    if (!word) return std::nullopt;
    std::memcpy(end.address.data() + i * 4, &*word, 4);
  }
  std::optional<std::uint32_t> port = hexNumber(text.substr(colon + 1), 4);
  if (!port) return std::nullopt;
  end.port = static_cast<std::uint16_t>(*port);
  return end;
}

// The fields of one line, split on blanks.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size()) break;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

Answer askProcNet(const TcpEnd& local, const TcpEnd& remote) {
  // A line a socket: the table of a busy machine runs to megabytes.
  const auto table = OutsideFile::read(local.family == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp",
                                       {.limit = std::size_t{256} * 1024 * 1024});
  if (!table) return {};
  std::optional<uid_t> owner = SocketOwner::inProcNetTable(*table, local, remote);
  return owner ? Answer{Lookup::found, *owner} : Answer{Lookup::absent, 0};
}

Answer ask(const TcpEnd& local, const TcpEnd& remote, SocketOwner::Source source) {
  return source == SocketOwner::Source::sockDiag ? askSockDiag(local, remote) : askProcNet(local, remote);
}

std::optional<uid_t> owner(const TcpEnd& local, const TcpEnd& remote) {
  Answer answer = askSockDiag(local, remote);
  if (answer.lookup == Lookup::unavailable) answer = askProcNet(local, remote);
  if (answer.lookup == Lookup::found) return answer.uid;
  return std::nullopt;
}

TcpEnd mapped(const TcpEnd& v4) {
  TcpEnd v6;
  v6.family = AF_INET6;
  v6.port = v4.port;
  v6.address[10] = 0xff;
  v6.address[11] = 0xff;
  std::memcpy(v6.address.data() + 12, v4.address.data(), 4);
  return v6;
}

}  // namespace

std::optional<TcpEnd> TcpEnd::of(const sockaddr_storage& address) {
  TcpEnd end;
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    std::memcpy(end.address.data(), &in.sin_addr, 4);
    end.port = ntohs(in.sin_port);
    return end;
  }
  if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    end.family = AF_INET6;
    std::memcpy(end.address.data(), &in6.sin6_addr, 16);
    end.port = ntohs(in6.sin6_port);
    return end;
  }
  return std::nullopt;
}

namespace SocketOwner {

std::optional<uid_t> ofSocket(const TcpEnd& local, const TcpEnd& remote, Source source) {
  if (local.family != remote.family) return std::nullopt;
  Answer answer = ask(local, remote, source);
  if (answer.lookup == Lookup::found) return answer.uid;
  return std::nullopt;
}

std::optional<uid_t> ofPeer(int fd) {
  sockaddr_storage mine{}, theirs{};
  socklen_t mineLength = sizeof mine, theirsLength = sizeof theirs;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mineLength) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirsLength) != 0)
    return std::nullopt;
  std::optional<TcpEnd> here = TcpEnd::of(mine), there = TcpEnd::of(theirs);
  // The same four-tuple both ways would be this socket itself.
  if (!here || !there || here->family != there->family || *here == *there) return std::nullopt;
  // The peer's socket: its own end is `there`, its peer `here`.
  if (std::optional<uid_t> uid = owner(*there, *here)) return uid;
  if (there->family == AF_INET) return owner(mapped(*there), mapped(*here));
  return std::nullopt;
}

std::optional<uid_t> inProcNetTable(std::string_view table, const TcpEnd& local, const TcpEnd& remote) {
  // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ..."
  std::size_t at = 0;
  while (at < table.size()) {
    std::size_t end = table.find('\n', at);
    if (end == std::string_view::npos) end = table.size();
    const std::vector<std::string_view> row = fields(table.substr(at, end - at));
    at = end + 1;
    if (row.size() < 10 || row[0].empty() || row[0].back() != ':') continue;
    std::optional<TcpEnd> own = tableEnd(row[1], local.family), peer = tableEnd(row[2], local.family);
    if (!own || !peer || *own != local || *peer != remote) continue;
    std::optional<std::uint32_t> state = hexNumber(row[3], 2);
    std::optional<uid_t> uid = decimal<uid_t>(row[7]);
    std::optional<std::uint64_t> inode = decimal<std::uint64_t>(row[9]);
    if (!state || !uid || !inode || ownerless(*state, *inode)) return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

}  // namespace SocketOwner
}  // namespace wendlow
