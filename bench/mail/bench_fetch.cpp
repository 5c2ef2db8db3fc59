// Prints the time of imap_fetch_emails over 1,000 messages of ~100 KB (GBK encoded
// subjects and names), the time of a raw fetch of the same mailbox by openssl s_client,
// their ratio (goal: at most 1.3) and the search's peak memory.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "dovecot_server.h"
#include "seed_messages.h"
#include "src/mail/commands.h"
#include "test_server_pki.h"

using namespace mailtest;
using Clock = std::chrono::steady_clock;

namespace {

std::string base64_noise(std::size_t bytes, std::mt19937& rng) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes * 4 / 3; ++i) {
    out.push_back(alphabet[rng() % 64]);
    if (i % 76 == 75) out += "\r\n";
  }
  return out;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string dir = make_temp_dir("tavli-mail-bench-");
  const Pki pki = make_pki(dir);
  run("mkdir -p '" + dir + "/imap' && chmod 0711 '" + dir + "/imap'");
  std::mt19937 rng(7);
  std::vector<SeedMessage> messages;
  // Subjects and names as Chinese senders write them: GBK encoded words, folded.
  for (int i = 1; i <= 1000; ++i) {
    const std::string n = std::to_string(i);
    const std::string subject = folded_words(encode_as("上海某某信息科技有限公司电子发票通知 第" + n + "号", "GBK"), "GBK", 45);
    const std::string name = folded_words(encode_as("电子发票" + n + ".pdf", "GBK"), "GBK", 45);
    messages.push_back({simple_message(subject, "Content-Type: application/pdf; name=\"" + name + "\"\r\n",
                                       base64_noise(75 * 1024, rng)),
                        0});
  }
  DovecotServer server(pki, dir + "/imap", {{"bench", "secret"}}, {{"bench", messages}});
  messages.clear();
  messages.shrink_to_fit();

  malloc_trim(0);

  mail::ConnectOptions options;
  options.extra_ca_file = pki.ca_pem;
  const mail::FetchRequest request{"localhost", static_cast<std::uint16_t>(server.port()), "bench", "secret", 30, {}};
  // The baseline: the same fetch (the same bytes as the search's BODY.PEEK[]) by openssl
  // s_client, commands sent at once, output dropped.
  const std::string raw_fetch =
      "printf 'a1 LOGIN bench secret\\r\\na2 SELECT INBOX\\r\\na3 UID FETCH 1:* BODY.PEEK[]\\r\\na4 LOGOUT\\r\\n' | "
      "openssl s_client -quiet -ign_eof -verify_return_error -CAfile '" + pki.ca_pem + "' -connect localhost:" +
      std::to_string(server.port()) + " >/dev/null 2>&1";
  run(raw_fetch);  // warms the server's caches

  // The search runs in a child process, so its peak memory is its own.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  pid_t child = fork();
  if (child == 0) {
    auto start = Clock::now();
    auto result = mail::imap_fetch_emails(request, options);
    double took = result.ok() ? seconds_since(start) : -1;
    if (!result.ok()) std::fprintf(stderr, "search failed: %s\n", result.error().c_str());
    (void)!write(pipe_fds[1], &took, sizeof took);
    _exit(0);
  }
  double ours = -1;
  (void)!read(pipe_fds[0], &ours, sizeof ours);
  rusage usage{};
  int status = 0;
  wait4(child, &status, 0, &usage);
  if (ours < 0) return 1;

  auto start = Clock::now();
  const bool raw_ok = run(raw_fetch);
  const double raw = seconds_since(start);

  std::printf("imap_fetch_emails: %.3f s (1,000 messages, 50 results)\n", ours);
  std::printf("raw UID FETCH 1:* BODY.PEEK[] by openssl s_client: %.3f s%s\n", raw, raw_ok ? "" : " (failed)");
  std::printf("ratio: %.2f (goal <= 1.3)\n", ours / raw);
  std::printf("search peak RSS: %ld KiB\n", usage.ru_maxrss);
  remove_tree(dir);
  return 0;
}
