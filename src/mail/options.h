// How one mailbox connection is made. The commands use the defaults; tests shorten the
// time-outs and add their throwaway CA. Nothing here is reachable from a command's arguments.
#pragma once

#include <chrono>
#include <string>

namespace mail {

struct ConnectOptions {
  // Time allowed for the TCP connection to one resolved address.
  std::chrono::milliseconds connect_timeout{20000};
  // Longest silence of the server while an answer (or the TLS handshake) is awaited.
  std::chrono::milliseconds read_timeout{60000};
  // A PEM file trusted beside the system's trust store (tests only; empty in the app).
  std::string extra_ca_file;
};

// "20 s", "250 ms": how a time-out is named in a cause.
std::string describe_timeout(std::chrono::milliseconds timeout);

}  // namespace mail
