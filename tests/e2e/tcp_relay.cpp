/*
 * Relays TCP between two loopback ports on background threads. The constructor starts Winsock,
 * binds and listens, and only then starts the accept thread. Each accepted client gets its own new
 * connection to the target, and two pump threads copy bytes between them, one per direction. Every
 * loop polls through `readable`, so setting `stopping_` is enough to end all threads. The
 * destructor joins them all before it closes any socket, and `mutex_` guards the appends to
 * `sockets_` and `pumps_`.
 */
#include "tcp_relay.h"

#include <ws2tcpip.h>

#include <stdexcept>
#include <string>

namespace quillmere::e2e {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Waits up to 200 ms for `s` to be readable, so that every loop sees the
// stop flag often without any socket being closed under it.
bool readable(SOCKET s) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait{0, 200000};
  return select(0, &set, nullptr, nullptr, &wait) > 0;
}

}  // namespace

TcpRelay::TcpRelay(int listen_port, int target_port) : target_port_(target_port) {
  WSADATA data;
  // Every instance starts Winsock once and pairs it with exactly one WSACleanup, either on the
  // throw path below or in the destructor.
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const sockaddr_in address = loopback(listen_port);
  // A throw from here leaves no thread to join, because the acceptor is started last.
  if (listener_ == INVALID_SOCKET ||
      bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, SOMAXCONN) != 0) {
    const int error = WSAGetLastError();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    WSACleanup();
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(listen_port) +
                             " (error " + std::to_string(error) + ")");
  }
  // Started only after `listener_` is listening, so `accept_loop` never sees an unready socket.
  acceptor_ = std::thread([this] { accept_loop(); });
}

TcpRelay::~TcpRelay() {
  stopping_ = true;
  // The acceptor is joined first, so `pumps_` and `sockets_` no longer grow while they are walked
  // below without the lock.
  acceptor_.join();
  for (std::thread& t : pumps_) t.join();
  // Sockets are closed only after every pump has been joined, so no pump is still reading or
  // writing one when it closes.
  for (SOCKET s : sockets_) closesocket(s);
  closesocket(listener_);
  WSACleanup();
}

void TcpRelay::accept_loop() {
  while (!stopping_) {
    if (!readable(listener_)) continue;
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = loopback(target_port_);
    if (server == INVALID_SOCKET ||
        connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      closesocket(client);
      if (server != INVALID_SOCKET) closesocket(server);
      continue;
    }
    // Counts only the connections whose target connect succeeded. A refused target closes the
    // client and is not counted.
    ++connections_;
    std::lock_guard lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    // Two pumps share each pair. Each one copies a single direction and half-closes its
    // destination when it ends.
    pumps_.emplace_back([this, client, server] { pump(client, server); });
    pumps_.emplace_back([this, client, server] { pump(server, client); });
  }
}

void TcpRelay::pump(SOCKET from, SOCKET to) {
  char buffer[64 * 1024];
  while (!stopping_) {
    if (!readable(from)) continue;
    const int got = recv(from, buffer, sizeof buffer, 0);
    // A return of 0 means the peer finished sending, and a negative one is an error. Both end the
    // loop and go on to the half-close.
    if (got <= 0) break;
    // `send` may take fewer bytes than offered, so the loop keeps going until all `got` bytes have
    // left.
    for (int sent = 0; sent < got;) {
      const int n = send(to, buffer + sent, got - sent, 0);
      // A failed send returns at once and skips the half-close.
      if (n <= 0) return;
      sent += n;
    }
  }
  // The other side learns that this one has finished.
  shutdown(to, SD_SEND);
}

}  // namespace quillmere::e2e
