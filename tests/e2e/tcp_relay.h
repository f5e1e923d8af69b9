// A relay on a fixed local port to another local port: the test package's
// download address names a fixed port, the test server picks its own when
// it starts. The bytes pass through untouched, TLS included, so the program
// still talks to the real server with its real certificate.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmere::e2e {

class TcpRelay {
 public:
  // Listens on 127.0.0.1:listen_port and forwards every connection to
  // 127.0.0.1:target_port. Throws std::runtime_error when the port is taken.
  TcpRelay(int listen_port, int target_port);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int connections() const { return connections_.load(); }

 private:
  void accept_loop();
  void pump(SOCKET from, SOCKET to);

  int target_port_;
  SOCKET listener_ = INVALID_SOCKET;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<SOCKET> sockets_;
  std::vector<std::thread> pumps_;
  std::thread acceptor_;
};

}  // namespace quillmere::e2e
