// Test support: a throwaway CA and a server certificate for localhost and 127.0.0.1,
// made once per test process in a private folder under /tmp.
#pragma once

#include <string>

namespace mailtest {

struct Pki {
  std::string dir;  // chmod 0711, removed by remove_tree at the end
  std::string ca_pem;
  std::string server_pem;
  std::string server_key;
};

// Runs a shell command line made only of test-controlled text; true on exit status 0.
bool run(const std::string& command_line);

// A fresh private folder under /tmp (mode 0711, so dovecot's processes can traverse it).
std::string make_temp_dir(const std::string& prefix);
void remove_tree(const std::string& dir);

// Creates the CA and the server certificate in dir; aborts the test process on failure.
Pki make_pki(const std::string& dir);

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();

}  // namespace mailtest
