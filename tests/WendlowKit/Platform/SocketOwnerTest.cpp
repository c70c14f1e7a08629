/*
 * Tests SocketOwner, which names the user id that owns a TCP end. ofPeer asks about the far end of
 * a connected descriptor, and ofSocket asks about a four-tuple through the sockDiag or procNet
 * source. inProcNetTable parses table text directly. The live tests build a loopback connection
 * with Listener and read each side's TcpEnd with endOf. They expect this process's effective uid
 * for its own connection, no owner once the peer has closed, and the second user's uid when a
 * forked child connects after setuid. The last test feeds hand-made /proc/net/tcp tables to show
 * which rows count and which malformed ones are refused.
 */
#include "WendlowKit/Platform/SocketOwner.h"

#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace wendlow {
namespace {

using SocketOwner::Source;

// A listener on 127.0.0.1 at a port the system picks.
struct Listener {
  // SOCK_CLOEXEC keeps the listener from being inherited across an exec.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;
  Listener() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The zeroed address leaves port 0, so bind picks a free port; getsockname then reads back the
    // one chosen.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
      throw std::runtime_error("no listener");
    // sin_port is in network byte order, and ntohs turns it into the number the client connects
    // to.
    port = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd); }
};

// Reads the local end of fd, or the remote end when peer is true, and turns the sockaddr_storage
// into a TcpEnd.
TcpEnd endOf(int fd, bool peer) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return TcpEnd::of(address).value();
}

// Reads the whole file into one string, the form inProcNetTable takes; a file that cannot be
// opened gives an empty string.
std::string procTable(const char* path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SocketOwner, BothSourcesNameThisProcessForItsOwnLoopbackConnection) {
  Listener listener;
  const int client = test::connectToLoopback(listener.port);
  ASSERT_GE(client, 0);
  const int served = ::accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(served, 0);
  // Both are local ends: the client's own, and the accepted socket's own, which carries the
  // listener's address and port.
  const TcpEnd clientEnd = endOf(client, false), serverEnd = endOf(served, false);

  EXPECT_EQ(SocketOwner::ofPeer(served), ::geteuid());
  // From the client's descriptor the peer is the accepted socket, which this process also holds.
  EXPECT_EQ(SocketOwner::ofPeer(client), ::geteuid());  // the listener's side is ours too
  EXPECT_EQ(SocketOwner::ofSocket(clientEnd, serverEnd, Source::sockDiag), ::geteuid());
  EXPECT_EQ(SocketOwner::ofSocket(clientEnd, serverEnd, Source::procNet), ::geteuid());
  // The parser, given the live table text, must agree with the procNet source.
  EXPECT_EQ(SocketOwner::inProcNetTable(procTable("/proc/net/tcp"), clientEnd, serverEnd), ::geteuid());

  // A four-tuple no socket has.
  TcpEnd nobody = clientEnd;
  // Flipping the low bit of the client port gives a port one away, so the four-tuple matches no
  // socket.
  nobody.port = static_cast<std::uint16_t>(nobody.port ^ 1);
  EXPECT_EQ(SocketOwner::ofSocket(nobody, serverEnd, Source::sockDiag), std::nullopt);
  EXPECT_EQ(SocketOwner::ofSocket(nobody, serverEnd, Source::procNet), std::nullopt);
  // Not a socket at all, or not connected.
  EXPECT_EQ(SocketOwner::ofPeer(listener.fd), std::nullopt);
  // -1 is no descriptor at all.
  EXPECT_EQ(SocketOwner::ofPeer(-1), std::nullopt);
  ::close(served);
  ::close(client);
}

// A peer that has closed its end before the lookup leaves a stub the kernel lists as root's, with
// no inode: it is nobody's, whichever source is asked.
TEST(SocketOwner, APeerThatClosedItsEndHasNoOwner) {
  Listener listener;
  const int client = test::connectToLoopback(listener.port);
  ASSERT_GE(client, 0);
  const int served = ::accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(served, 0);
  const TcpEnd clientEnd = endOf(client, false), serverEnd = endOf(served, false);
  ::close(client);
  char byte = 0;
  // recv returning 0 means the peer's FIN has arrived, so the close is complete before the lookups
  // run instead of racing them.
  ASSERT_EQ(::recv(served, &byte, 1, 0), 0) << "the peer's end of file arrives";

  EXPECT_EQ(SocketOwner::ofPeer(served), std::nullopt);
  EXPECT_EQ(SocketOwner::ofSocket(clientEnd, serverEnd, Source::sockDiag), std::nullopt);
  EXPECT_EQ(SocketOwner::ofSocket(clientEnd, serverEnd, Source::procNet), std::nullopt);
  ::close(served);
}

// The peer is a process of another user: root makes one with setuid (the CI runs the tests as root).
TEST(SocketOwner, AnotherUsersPeerIsNamedAsTheirs) {
  // fork plus setuid needs root; without it the test is skipped, not failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as a second local user (setuid to 65534)";
  constexpr uid_t other = 65534;
  Listener listener;
  // The child's socket must stay open while the parent looks; otherwise the lookups would meet a
  // closed peer, as in the test above.
  int up[2], down[2];  // child to parent: connected; parent to child: looked
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(up[0]);
    ::close(down[1]);
    // setgid comes first because after setuid to an unprivileged id the group could no longer be
    // changed; exit code 3 becomes a skip below.
    if (::setgid(other) != 0 || ::setuid(other) != 0) ::_exit(3);
    const int fd = test::connectToLoopback(listener.port);
    char done = 0;
    const bool told = ::write(up[1], "c", 1) == 1;
    const bool waited = ::read(down[0], &done, 1) >= 0;  // held open until the parent closes its end
    ::_exit(fd >= 0 && told && waited ? 0 : 4);
  }
  ::close(up[1]);
  ::close(down[0]);
  char byte = 0;
  const bool connected = ::read(up[0], &byte, 1) == 1;  // end of file when the child could not
  std::optional<uid_t> viaPeer, viaDiag, viaProc;
  if (connected) {
    // The connection is accepted only after the child reports it, while the child still holds its
    // end open.
    const int served = ::accept(listener.fd, nullptr, nullptr);
    EXPECT_GE(served, 0);
    // The first argument to ofSocket is the end whose owner is wanted, here the child's; the same
    // order gives the client's owner in the first test.
    const TcpEnd peer = endOf(served, true), own = endOf(served, false);
    viaPeer = SocketOwner::ofPeer(served);
    viaDiag = SocketOwner::ofSocket(peer, own, Source::sockDiag);
    viaProc = SocketOwner::ofSocket(peer, own, Source::procNet);
    ::close(served);
  }
  ::close(down[1]);  // the child's read ends
  ::close(up[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit code 3 means setgid or setuid failed in the child, a limit of the system, so the test
  // skips instead of failing.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "this system does not let root setuid to 65534";
  // Exit code 4 (no connection, no report, or a failed read), or no report reaching the parent,
  // ends the test here.
  ASSERT_TRUE(connected && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second user could not connect";
  EXPECT_EQ(viaPeer, other);
  EXPECT_EQ(viaDiag, other);
  EXPECT_EQ(viaProc, other);
}

TEST(SocketOwner, TheTableOfProcNetIsReadStrictly) {
  // 127.0.0.1:40000 -> 127.0.0.1:8080 and the listener's side of it, as the kernel prints them.
  TcpEnd client{AF_INET, {127, 0, 0, 1}, 40000}, server{AF_INET, {127, 0, 0, 1}, 8080};
  // The header line must be skipped when present, yet the parser must also work when it is absent.
  const std::string header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  // Builds one row in the kernel's column layout from the local and remote address:port, the state
  // in hex, the uid and the inode; the other columns are fixed filler. Ports are hex: 9C40 is
  // 40000 and 1F90 is 8080.
  auto row = [](const std::string& local, const std::string& remote, const std::string& state, const std::string& uid,
                const std::string& inode = "4242") {
    return "   3: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000 " + uid +
           "        0 " + inode + " 1 0000000000000000 20 4 30 10 -1\n";
  };
  const std::string clientRow = row("0100007F:9C40", "0100007F:1F90", "01", "1000");
  const std::string serverRow = row("0100007F:1F90", "0100007F:9C40", "01", "0");
  struct Case {
    const char* name;
    std::string table;
    std::optional<uid_t> owner;
  } cases[] = {
      {"the client's row", header + serverRow + clientRow, 1000},
      {"without the header", clientRow, 1000},
      {"no trailing newline", header + clientRow.substr(0, clientRow.size() - 1), 1000},
      {"only the other side", header + serverRow, std::nullopt},
      {"empty", "", std::nullopt},
      {"header only", header, std::nullopt},
      {"TIME_WAIT belongs to no one", header + row("0100007F:9C40", "0100007F:1F90", "06", "0"), std::nullopt},
      // A closed end the kernel still finishes: root's uid, no inode.
      {"a FIN_WAIT2 stub belongs to no one", header + row("0100007F:9C40", "0100007F:1F90", "05", "0", "0"),
       std::nullopt},
      {"no inode in any state", header + row("0100007F:9C40", "0100007F:1F90", "01", "1000", "0"), std::nullopt},
      {"an inode not a number", header + row("0100007F:9C40", "0100007F:1F90", "01", "1000", "42x"), std::nullopt},
      {"a negative inode", header + row("0100007F:9C40", "0100007F:1F90", "01", "1000", "-1"), std::nullopt},
      {"cut before the inode",
       header + "   3: 0100007F:9C40 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0",
       std::nullopt},
      {"cut short", header + "   3: 0100007F:9C40 0100007F:1F90 01 00000000:00000000", std::nullopt},
      {"a negative uid", header + row("0100007F:9C40", "0100007F:1F90", "01", "-1"), std::nullopt},
      {"a uid too large", header + row("0100007F:9C40", "0100007F:1F90", "01", "99999999999"), std::nullopt},
      {"a uid with more after it", header + row("0100007F:9C40", "0100007F:1F90", "01", "1000x"), std::nullopt},
      {"an address too short", header + row("100007F:9C40", "0100007F:1F90", "01", "1000"), std::nullopt},
      {"an address not hex", header + row("0100007G:9C40", "0100007F:1F90", "01", "1000"), std::nullopt},
      {"a port not hex", header + row("0100007F:9C4Z", "0100007F:1F90", "01", "1000"), std::nullopt},
      {"no port", header + row("0100007F", "0100007F:1F90", "01", "1000"), std::nullopt},
      {"a signed port", header + row("0100007F:+C40", "0100007F:1F90", "01", "1000"), std::nullopt},
      {"a state not hex", header + row("0100007F:9C40", "0100007F:1F90", "0x", "1000"), std::nullopt},
      {"no row number", header + row("0100007F:9C40", "0100007F:1F90", "01", "1000").substr(6), std::nullopt},
      {"binary noise", std::string("\0\xff\n:\n\n  3: \0", 12), std::nullopt},
  };
  // In these cases a row gives its uid when its local end is the client and its remote end the
  // server, its inode is a positive number and every field parses in full. TIME_WAIT, a zero
  // inode, or a field that is cut, signed, not hex or out of range gives no owner.
  for (const Case& c : cases) EXPECT_EQ(SocketOwner::inProcNetTable(c.table, client, server), c.owner) << c.name;

  // IPv6: [::1]:40000 -> [::1]:8080; each 32-bit word printed as this machine reads it.
  TcpEnd client6{AF_INET6, {}, 40000}, server6{AF_INET6, {}, 8080};
  // Both IPv6 ends are ::1: fifteen zero bytes, then a one.
  client6.address[15] = server6.address[15] = 1;
  // ::1 as four host-order words: the last word holds the 1 in its lowest byte, which a
  // little-endian machine prints as 01000000.
  const std::string one6 = "00000000000000000000000001000000";
  EXPECT_EQ(SocketOwner::inProcNetTable(header + row(one6 + ":9C40", one6 + ":1F90", "01", "65534"), client6, server6),
            65534u);
  // An IPv4 row never stands for an IPv6 end.
  EXPECT_EQ(SocketOwner::inProcNetTable(header + clientRow, client6, server6), std::nullopt);
}

}  // namespace
}  // namespace wendlow
