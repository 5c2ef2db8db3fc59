#include "test_server_pki.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace mailtest {

bool run(const std::string& command_line) { return std::system(command_line.c_str()) == 0; }

std::string make_temp_dir(const std::string& prefix) {
  std::string templ = "/tmp/" + prefix + "XXXXXX";
  if (!mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  chmod(templ.c_str(), 0711);
  return templ;
}

void remove_tree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

Pki make_pki(const std::string& dir) {
  Pki pki{dir, dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  const std::string q = "cd '" + dir + "' && ";
  const bool ok =
      run(q + "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days 3650 "
              "-keyout ca.key -out ca.pem -subj '/CN=Test CA' "
              "-addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' "
              ">/dev/null 2>&1") &&
      run(q + "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -keyout server.key "
              "-out server.csr -subj '/CN=localhost' >/dev/null 2>&1") &&
      run(q + "printf '%s\\n' 'basicConstraints=critical,CA:FALSE' "
              "'keyUsage=critical,digitalSignature,keyEncipherment' 'extendedKeyUsage=serverAuth' "
              "'subjectAltName=DNS:localhost,IP:127.0.0.1' > server.ext") &&
      run(q + "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 825 -sha256 "
              "-extfile server.ext -out server.pem >/dev/null 2>&1") &&
      run(q + "chmod 0644 server.key server.pem ca.pem");
  if (!ok) {
    std::fprintf(stderr, "making the test certificates failed\n");
    std::abort();
  }
  return pki;
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace mailtest
