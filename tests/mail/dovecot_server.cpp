/*
 * Runs a private Dovecot IMAP server for the mail tests. The constructor writes a passwd-file,
 * seeds every user's Maildir and hands it to nobody, then calls start() up to five times. Each try
 * picks a free port, writes the configuration, forks dovecot in the foreground and polls the port
 * until it accepts connections. The destructor terminates and reaps the server. flags() and log()
 * read state back through doveadm and the log file, and both depend on the config and paths that
 * start() wrote.
 */
#include "dovecot_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace mailtest {
namespace {

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool port_accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Collects the command's whole stdout; the result is "" if popen fails.
std::string capture(const std::string& command_line) {
  std::string out;
  if (FILE* pipe = popen(command_line.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace

DovecotServer::DovecotServer(const Pki& pki, const std::string& dir, const std::map<std::string, std::string>& users,
                             const std::map<std::string, std::vector<SeedMessage>>& mailboxes)
    : dir_(dir), config_(dir + "/dovecot.conf"), cert_(pki.server_pem), key_(pki.server_key) {
  fs::create_directories(dir_ + "/run");
  fs::create_directories(dir_ + "/state");
  std::string passwd;
  // Each passwd-file line is the user, the password in the PLAIN scheme and six empty fields, as
  // in "rules:{PLAIN}secret::::::".
  for (const auto& [user, password] : users) passwd += user + ":{PLAIN}" + password + "::::::\n";
  write_text(dir_ + "/users", passwd);
  // Makes the users file readable by users other than its owner.
  fs::permissions(dir_ + "/users", fs::perms(0644));

  const auto now = std::chrono::system_clock::now();
  for (const auto& [user, messages] : mailboxes) {
    const fs::path maildir = fs::path(dir_) / "home" / user / "Maildir";
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
    int n = 0;
    for (const SeedMessage& m : messages) {
      ++n;
      char name[64];
      // For n = 1 the name is "000001.M1P1.seed". The zero padding keeps the names in seeding
      // order.
      std::snprintf(name, sizeof name, "%06d.M%dP1.seed", n, n);
      const fs::path tmp = maildir / "tmp" / name;
      write_text(tmp, m.raw);
      const auto when = now - std::chrono::hours(24) * m.age_days;
      // Moves the same offset onto file_time_type's clock by adding it to that clock's now.
      // age_days 60 gives a time 1440 hours back.
      const auto file_time = fs::file_time_type::clock::now() + (when - now);
      fs::last_write_time(tmp, file_time);
      // The message is written in tmp first and then renamed into cur with ":2," plus its flags,
      // so it appears there whole. Flags "S" give a name ending "seed:2,S".
      fs::rename(tmp, maildir / "cur" / (std::string(name) + ":2," + m.flags));
    }
  }
  // Matches the uid and gid that the userdb section gives every user.
  run("chown -R nobody:nogroup '" + dir_ + "/home'");
  // The chosen port can be taken between free_port() and dovecot's bind, so a failed try picks a
  // new port.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) start();
  if (pid_ < 0) {
    std::fprintf(stderr, "dovecot did not start:\n%s\n", log().c_str());
    std::abort();
  }
}

bool DovecotServer::start() {
  port_ = free_port();
  std::ostringstream conf;
  conf << "base_dir = " << dir_ << "/run\n"
       << "state_dir = " << dir_ << "/state\n"
       << "log_path = " << dir_ << "/dovecot.log\n"
       << "protocols = imap\nlisten = 127.0.0.1\nssl = required\n"
       << "ssl_cert = <" << cert_ << "\n"
       << "ssl_key = <" << key_ << "\n"
       << "mail_location = maildir:~/Maildir\nauth_failure_delay = 0\n"
       << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << dir_ << "/users\n}\n"
       << "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" << dir_ << "/home/%u\n}\n"
       << "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n"
       << "  inet_listener imaps {\n    address = 127.0.0.1\n    port = " << port_ << "\n    ssl = yes\n  }\n}\n"
       << "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n";
  write_text(config_, conf.str());
  // Something already listens on the port, so this try fails before any fork.
  if (port_accepts(port_)) return false;
  pid_t pid = fork();
  if (pid == 0) {
    // -F keeps dovecot in the foreground so that pid stays the server's master process. _exit(127)
    // ends a child whose exec failed without running the parent's exit handlers.
    execlp("dovecot", "dovecot", "-c", config_.c_str(), "-F", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Polls every 50 ms, 100 times: about 5 seconds before giving up.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;  // exited: port taken or bad config
    if (port_accepts(port_)) {
      pid_ = pid;
      return true;
    }
  }
  // Dovecot never accepted connections in time, so it is terminated and reaped before this try is
  // reported as failed.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return false;
}

DovecotServer::~DovecotServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string DovecotServer::flags(const std::string& user) const {
  // 2>&1 makes doveadm's error text part of the result.
  return capture("doveadm -c '" + config_ + "' fetch -u '" + user + "' flags mailbox INBOX all 2>&1");
}

std::string DovecotServer::log() const {
  std::ifstream in(dir_ + "/dovecot.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace mailtest
