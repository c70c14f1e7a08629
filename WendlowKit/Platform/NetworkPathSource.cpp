/*
 * Reports whether an IPv4 or IPv6 default unicast route in the main table leaves through a link
 * that is up, running and not loopback. readState opens its own route socket, dumps the links to
 * collect the indexes that qualify, then dumps each family's routes and checks their outgoing
 * interface or multipath next hops. A watcher thread reports one reading at start, then polls a
 * socket subscribed to link and route changes together with an eventfd. Each burst of
 * notifications is thrown away and replaced by a full new reading. Any netlink failure gives no
 * reading, not false.
 */
#include "WendlowKit/Platform/NetworkPathSource.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace wendlow {

namespace {

// Owns one descriptor and closes it when destroyed, with -1 meaning none; a move leaves the source
// at -1, so the descriptor is closed once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

/// Sends one dump request and hands every answer message to `visit`; false on any failure.
template <class Visit>
bool dump(int fd, std::uint16_t type, unsigned char family, std::uint32_t seq, Visit visit) {
  struct {
    nlmsghdr header;
    rtgenmsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = seq;
  request.body.rtgen_family = family;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return false;
  // The answer may span several recv calls, so reading goes on until this sequence's NLMSG_DONE or
  // NLMSG_ERROR.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto len = static_cast<unsigned int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
      // Messages with another sequence number are skipped rather than ending the dump.
      if (h->nlmsg_seq != seq) continue;
      if (h->nlmsg_type == NLMSG_DONE) return true;
      if (h->nlmsg_type == NLMSG_ERROR) return false;
      visit(h);
    }
  }
}

std::optional<bool> readState() {
  Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd.valid()) return std::nullopt;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) return std::nullopt;

  // Holds the indexes of links that are up and running and not loopback; an interface with IFF_UP
  // but without IFF_RUNNING is left out.
  std::set<int> upLinks;
  bool ok = dump(fd.get(), RTM_GETLINK, AF_UNSPEC, 1, [&](nlmsghdr* h) {
    if (h->nlmsg_type != RTM_NEWLINK) return;
    auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(h));
    if ((info->ifi_flags & IFF_UP) && (info->ifi_flags & IFF_RUNNING) && !(info->ifi_flags & IFF_LOOPBACK))
      upLinks.insert(info->ifi_index);
  });
  if (!ok) return std::nullopt;

  bool satisfied = false;
  // The link dump used sequence 1, so IPv4 routes get 2 and IPv6 routes 3.
  std::uint32_t seq = 2;
  for (unsigned char family : {static_cast<unsigned char>(AF_INET), static_cast<unsigned char>(AF_INET6)}) {
    ok = dump(fd.get(), RTM_GETROUTE, family, seq++, [&](nlmsghdr* h) {
      if (h->nlmsg_type != RTM_NEWROUTE) return;
      auto* rt = static_cast<rtmsg*>(NLMSG_DATA(h));
      // Only default routes (prefix length 0) of unicast type count; blackhole or unreachable
      // defaults are ignored.
      if (rt->rtm_dst_len != 0 || rt->rtm_type != RTN_UNICAST) return;
      std::uint32_t table = rt->rtm_table;
      int attrLen = static_cast<int>(RTM_PAYLOAD(h));
      for (auto* a = RTM_RTA(rt); RTA_OK(a, attrLen); a = RTA_NEXT(a, attrLen)) {
        // rtm_table holds only 8 bits, so RTA_TABLE's full table id takes its place when present.
        if (a->rta_type == RTA_TABLE) std::memcpy(&table, RTA_DATA(a), sizeof table);
      }
      if (table != RT_TABLE_MAIN) return;
      // The first walk used up attrLen, so it is reset before the attributes are walked again.
      attrLen = static_cast<int>(RTM_PAYLOAD(h));
      for (auto* a = RTM_RTA(rt); RTA_OK(a, attrLen); a = RTA_NEXT(a, attrLen)) {
        if (a->rta_type == RTA_OIF) {
          int oif = 0;
          std::memcpy(&oif, RTA_DATA(a), sizeof oif);
          if (upLinks.count(oif)) satisfied = true;
        } else if (a->rta_type == RTA_MULTIPATH) {
          auto* nh = static_cast<rtnexthop*>(RTA_DATA(a));
          int left = static_cast<int>(RTA_PAYLOAD(a));
          while (left >= static_cast<int>(sizeof(rtnexthop)) && RTNH_OK(nh, left)) {
            if (upLinks.count(nh->rtnh_ifindex)) satisfied = true;
            left -= RTNH_ALIGN(nh->rtnh_len);
            nh = RTNH_NEXT(nh);
          }
        }
      }
    });
    if (!ok) return std::nullopt;
  }
  return satisfied;
}

}  // namespace

struct NetworkPathSource::Impl {
  Fd events;
  Fd wake;
  std::thread thread;
};

std::optional<bool> NetworkPathSource::probe() { return readState(); }

NetworkPathSource::NetworkPathSource(std::function<void(bool)> onUpdate) : impl_(std::make_unique<Impl>()) {
  impl_->wake = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  Fd events(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (events.valid()) {
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(events.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) impl_->events = std::move(events);
  }
  // Without both descriptors no thread starts, so onUpdate never runs and the destructor has
  // nothing to join.
  if (!impl_->events.valid() || !impl_->wake.valid()) return;
  int eventFd = impl_->events.get();
  int wakeFd = impl_->wake.get();
  impl_->thread = std::thread([eventFd, wakeFd, onUpdate = std::move(onUpdate)] {
    pthread_setname_np(pthread_self(), "wl.network-path");
    if (auto state = readState()) onUpdate(*state);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      pollfd fds[2] = {{eventFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Any event on the eventfd, which only the destructor writes, ends the thread.
      if (fds[1].revents) return;
      // Drain every queued notification, then read the whole state once. An overrun
      // (ENOBUFS) only means notifications were lost; the fresh dump covers them.
      while (::recv(eventFd, buffer.data(), buffer.size(), 0) > 0 || errno == ENOBUFS) {
      }
      if (auto state = readState()) onUpdate(*state);
    }
  });
}

NetworkPathSource::~NetworkPathSource() {
  if (impl_->thread.joinable()) {
    std::uint64_t one = 1;
    // The write wakes poll; the join then waits for the thread to end before impl_ closes both
    // descriptors.
    [[maybe_unused]] auto n = ::write(impl_->wake.get(), &one, sizeof one);
    impl_->thread.join();
  }
}

}  // namespace wendlow
