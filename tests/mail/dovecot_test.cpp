// The two mailbox commands against a real Dovecot with implicit TLS.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <mutex>
#include <thread>

#include "dovecot_server.h"
#include "shell/json/json.h"
#include "seed_messages.h"
#include "src/mail/commands.h"
#include "test_server_pki.h"

namespace fs = std::filesystem;
using namespace mailtest;

namespace {

struct World {
  std::string dir;
  Pki pki;
  std::unique_ptr<DovecotServer> server;
};
World* world = nullptr;

class DovecotEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    world = new World;
    world->dir = make_temp_dir("tavli-mail-");
    world->pki = make_pki(world->dir);
    fs::create_directories(world->dir + "/imap");
    fs::permissions(world->dir + "/imap", fs::perms(0711));
    world->server = std::make_unique<DovecotServer>(
        world->pki, world->dir + "/imap",
        std::map<std::string, std::string>{{"rules", "secret"},  {"bulk", "secret"},    {"empty", "secret"},
                                           {"shapes", "secret"}, {"big", "secret"},     {"forward", "secret"},
                                           {"hostile", "secret"}, {"uuencoded", "secret"},
                                           {"crafted", "secret"}},
        std::map<std::string, std::vector<SeedMessage>>{{"rules", rules_mailbox()},
                                                        {"bulk", bulk_mailbox()},
                                                        {"empty", {}},
                                                        {"shapes", shapes_mailbox()},
                                                        {"big", big_mailbox()},
                                                        {"forward", forward_mailbox()},
                                                        {"hostile", hostile_mailbox()},
                                                        {"uuencoded", uuencoded_mailbox()},
                                                        {"crafted", crafted_uuencoded_mailbox()}});
    // Downloads go to $XDG_DATA_HOME/<identifier>/attachments.
    setenv("XDG_DATA_HOME", (world->dir + "/data").c_str(), 1);
  }
  void TearDown() override {
    world->server.reset();
    remove_tree(world->dir);
    delete world;
  }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new DovecotEnvironment);

mail::ConnectOptions options() {
  mail::ConnectOptions o;
  o.connect_timeout = std::chrono::seconds(5);
  o.read_timeout = std::chrono::seconds(10);
  o.extra_ca_file = world->pki.ca_pem;
  return o;
}

mail::FetchRequest fetch(const std::string& user, std::uint32_t days, std::vector<std::string> extra = {}) {
  return {"localhost", static_cast<std::uint16_t>(world->server->port()), user, "secret", days, std::move(extra)};
}

mail::DownloadRequest download(std::uint32_t uid, std::uint64_t index, const std::string& user = "rules") {
  return {"localhost", static_cast<std::uint16_t>(world->server->port()), user, "secret", uid, index};
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

// The user's flags of every message: doveadm's list without \Recent, which only says that
// no session has selected the mailbox since the message came.
std::string user_flags(const std::string& user) {
  std::string flags = world->server->flags(user);
  for (std::size_t at; (at = flags.find("\\Recent")) != std::string::npos;) flags.erase(at, 7);
  std::erase(flags, ' ');
  return flags;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

std::vector<std::int64_t> uids_of(const json::Value& list) {
  std::vector<std::int64_t> uids;
  for (const json::Value& e : list.as_array()) uids.push_back(e.find("uid")->as_int());
  return uids;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What `work` answers when it runs in a child process whose address space may grow by
// `headroom` bytes at most, the exception it threw, or the signal that ended the child:
// memory growth without end ends the child there instead of taking the machine's memory.
// The child never returns into the test runner (it would run the tests' tear-down and stop
// the shared server).
std::string in_bounded_child(std::size_t headroom, const std::function<std::string()>& work) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit bounded{limit, limit};
    setrlimit(RLIMIT_AS, &bounded);
    std::string answer;
    try {
      answer = work();
    } catch (const std::exception& e) {
      answer = std::string("threw ") + e.what();
    }
    for (std::size_t at = 0; at < answer.size();) {
      const ssize_t n = write(out[1], answer.data() + at, answer.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(out[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return answer;
}

// The most this process has had resident so far (VmHWM), in MiB; 0 when unknown.
std::size_t peak_resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) / 1024;
  }
  return 0;
}

json::Value attachment(std::uint64_t index, const char* name, const char* type, std::uint64_t size) {
  return json::Object{{"index", index}, {"filename", name}, {"content_type", type}, {"size", size}};
}

json::Value email(std::uint32_t uid, const char* subject, const char* from, const char* date, json::Array atts) {
  return json::Object{{"uid", uid}, {"subject", subject}, {"from", from}, {"date", date},
                      {"attachments", std::move(atts)}};
}

}  // namespace

TEST(MailboxSearch, KeepsInvoiceMailWithItsAttachments) {
  auto result = mail::imap_fetch_emails(fetch("rules", 30), options());
  ASSERT_TRUE(result.ok()) << result.error();
  const char* shop = "shop@example.com";
  const char* march5 = "2025-03-05T10:11:12+08:00";
  const json::Array expected = {
      email(1, "Your invoice for March", shop, march5, {attachment(2, "invoice-1.pdf", "application/pdf", 26)}),
      email(2, "电子发票开具通知", "notice@tax.example", "2025-03-06T08:00:00Z",
            {attachment(2, "logo.png", "image/png", 6), attachment(3, "qr.jpg", "image/jpeg", 4)}),
      email(3, "Monthly statement", shop, march5,
            {attachment(2, "INVOICE_7.PDF", "application/octet-stream", 9)}),
      email(5, "Fwd: 发票", "boss@example.com", march5, {attachment(3, "outer.pdf", "application/pdf", 9)}),
      email(6, "增值税专用发票", "a@example.com", "2025-03-03T09:00:00Z",
            {attachment(0, "发票.pdf", "application/pdf", 9)}),
      email(7, "Scanned document", "b@example.com", "2025-03-04T23:59:59-05:30",
            {attachment(2, "电子发票.pdf", "application/pdf", 9)}),
      email(8, "(无主题)", shop, march5, {attachment(2, "receipt.pdf", "application/pdf", 9)}),
      email(9, "Billing run", "billing@example.com", march5, {attachment(2, "scan.png", "image/png", 6)}),
      email(10, "YOUR TAX DOCUMENT", shop, march5, {attachment(2, "doc.pdf", "application/pdf", 9)}),
      email(11, "发 票 整理", shop, march5, {attachment(2, "x.pdf", "application/pdf", 9)}),
      email(16, "dup A invoice", shop, march5, {attachment(2, "invoice.pdf", "application/pdf", 6)}),
      email(17, "dup B invoice", shop, march5, {attachment(2, "invoice.pdf", "application/pdf", 6)}),
  };
  ASSERT_TRUE(result->is_array());
  // Records in their fields' order (uid, subject, from, date, attachments), as the bridge writes them.
  EXPECT_TRUE(json::write(*result).starts_with(
      R"([{"uid":1,"subject":"Your invoice for March","from":"shop@example.com","date":"2025-03-05T10:11:12+08:00",)"
      R"("attachments":[{"index":2,"filename":"invoice-1.pdf","content_type":"application/pdf","size":26}]},)"))
      << json::write(*result);
  const json::Array& got = result->as_array();
  ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(uids_of(*result));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i], expected[i]) << "entry " << i << " uid " << got[i].find("uid")->as_int();
  }
}

TEST(MailboxSearch, DaysAndExtraKeywordsWidenTheResult) {
  const std::vector<std::int64_t> base = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 16, 17};
  auto with = [&](std::vector<std::int64_t> more) {
    std::vector<std::int64_t> all = base;
    all.insert(all.end(), more.begin(), more.end());
    std::sort(all.begin(), all.end());
    return all;
  };
  struct Case {
    std::uint32_t days;
    std::vector<std::string> extra;
    std::vector<std::int64_t> uids;
  } cases[] = {
      {0, {}, base},                           // today's mail is found
      {90, {}, with({13})},                    // the 60-day-old message
      {4000000000u, {}, base},                 // out of the date range: searches from today
      {30, {"HELLO", "Invoice", "TAX"}, with({14})},  // lower-cased; built-ins not repeated
      {30, {""}, with({12, 14, 15})},          // an empty keyword matches every attachment
  };
  for (const Case& c : cases) {
    auto result = mail::imap_fetch_emails(fetch("rules", c.days, c.extra), options());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(uids_of(*result), c.uids) << "days " << c.days << " extra " << ::testing::PrintToString(c.extra);
  }
}

TEST(MailboxSearch, ReturnsTheFirstFiftyAndLeavesFlagsAsTheyWere) {
  const std::string before = user_flags("bulk");
  ASSERT_EQ(count_of(before, "\\Seen"), 1u) << before;
  ASSERT_EQ(count_of(before, "\\Flagged"), 1u) << before;
  auto result = mail::imap_fetch_emails(fetch("bulk", 30), options());
  ASSERT_TRUE(result.ok()) << result.error();
  std::vector<std::int64_t> first50;
  for (int uid = 2; uid <= 51; ++uid) first50.push_back(uid);
  EXPECT_EQ(uids_of(*result), first50);
  // BODY.PEEK[]: reading mail for the search marks nothing as read.
  EXPECT_EQ(user_flags("bulk"), before);
}

// A message that once made the parse grow without end costs only itself: the search
// lists the others and their attachments are saved, in a process that stays within
// 1 GiB more than it had.
TEST(MailboxSearch, AnUnreadableMessageCostsOnlyItself) {
  const std::string answer = in_bounded_child(std::size_t{1} << 30, [] {
    const shell::AppContext app("com.tavlivat.test");
    auto found = mail::imap_fetch_emails(fetch("hostile", 30), options());
    if (!found.ok()) return "search: " + found.error();
    std::string out = "listed";
    for (std::int64_t uid : uids_of(*found)) out += " " + std::to_string(uid);
    for (std::uint32_t uid : {1u, 2u, 3u}) {
      auto saved = mail::imap_download_attachment(download(uid, uid == 2 ? 0 : 2, "hostile"), app, options());
      out += "; " + (saved.ok() ? fs::path(*saved).filename().string() + " " + read_file(*saved) : saved.error());
    }
    return out;
  });
  // The unreadable message's only part is its empty container.
  EXPECT_EQ(answer, "listed 1 3; 1-2_one.pdf %PDF-one; 2-0_attachment_0 ; 3-2_three.pdf %PDF-three");
}

// A 40 MB mail whose uuencoded invoice.pdf stands for 900 MB of zero bytes costs about its
// own text: in a process that may grow by 1 GiB, the search lists the other invoices, and
// the crafted ones at the size their download would save, while its peak stays far below
// the decoded size.
TEST(MailboxSearch, AUuencodedPartCostsWhatItsTextCosts) {
  const std::string answer = in_bounded_child(std::size_t{1} << 30, [] {
    auto found = mail::imap_fetch_emails(fetch("crafted", 30), options());
    const std::string peak = "peak " + std::to_string(peak_resident_mib()) + " MiB\n";
    return peak + (found.ok() ? json::write(*found) : "search: " + found.error());
  });
  const std::size_t cut = answer.find('\n');
  ASSERT_TRUE(answer.starts_with("peak ") && cut != std::string::npos) << answer;
  const std::size_t peak_mib = std::stoul(answer.substr(5));
  std::cout << "[ memory   ] " << answer.substr(0, cut) << "\n";
  const std::uint64_t crafted_size = kCraftedLines * 45;
  const char* shop = "shop@example.com";
  const char* march5 = "2025-03-05T10:11:12+08:00";
  const json::Value listed = json::Array{
      email(1, "invoice one", shop, march5, {attachment(2, "one.pdf", "application/pdf", 8)}),
      email(2, "uuencoded invoice", shop, march5, {attachment(2, "invoice.pdf", "application/pdf", crafted_size)}),
      email(3, "uuencoded invoice", shop, march5, {attachment(2, "invoice.pdf", "text/plain", crafted_size)}),
      email(4, "invoice four", shop, march5, {attachment(2, "four.pdf", "application/pdf", 9)})};
  EXPECT_EQ(answer.substr(cut + 1), json::write(listed));
  EXPECT_LT(peak_mib, 400u);
}

TEST(MailboxSearch, EmptyMailboxGivesEmptyList) {
  auto result = mail::imap_fetch_emails(fetch("empty", 30), options());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, json::Value(json::Array{}));
}

TEST(MailboxConnection, FailuresNameTheirStep) {
  const std::string port = std::to_string(world->server->port());
  const int closed = free_port();
  auto wrong = fetch("rules", 1);
  wrong.password = "wrong";
  auto result = mail::imap_fetch_emails(wrong, options());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "登录失败: [AUTHENTICATIONFAILED] Authentication failed.");

  auto unresolvable = fetch("rules", 1);
  unresolvable.host = "no-such-host.invalid";
  result = mail::imap_fetch_emails(unresolvable, options());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("连接 no-such-host.invalid:" + port + " 失败: failed to resolve"))
      << result.error();

  auto refused = fetch("rules", 1);
  refused.port = static_cast<std::uint16_t>(closed);
  result = mail::imap_fetch_emails(refused, options());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("连接 localhost:" + std::to_string(closed) + " 失败: Connection refused"))
      << result.error();

  auto down = download(1, 2);
  down.port = static_cast<std::uint16_t>(closed);
  auto saved = mail::imap_download_attachment(down, shell::AppContext("com.tavlivat.test"), options());
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("连接失败: Connection refused")) << saved.error();

  // The app trusts only the system store: the test CA is unknown there.
  mail::ConnectOptions system_only = options();
  system_only.extra_ca_file.clear();
  result = mail::imap_fetch_emails(fetch("rules", 1), system_only);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().find("certificate verify failed") != std::string::npos) << result.error();
}

TEST(AttachmentDownload, WritesThePartUnderASafeUniqueName) {
  const shell::AppContext app("com.tavlivat.test");
  const fs::path folder = fs::path(*app.app_data_dir()) / "attachments";
  struct Case {
    std::uint32_t uid;
    std::uint64_t index;
    std::string file;
    std::string bytes;
  } cases[] = {
      {1, 2, "1-2_invoice-1.pdf", "%PDF-1.4 fake invoice one\n"},
      {6, 0, "6-0_发票.pdf", "%PDF-fake"},
      {7, 1, "7-1_attachment_1", "发票"},  // a GBK text body comes out in UTF-8
      {15, 0, "15-0_attachment_0", ""},    // the multipart container: empty
      {15, 1, "15-1_x.pdf", "one"},
      {15, 2, "15-2_evil.pdf", "two"},
      {15, 3, "15-3_attachment_3", "three"},
      {15, 4, "15-4_c.pdf", "four"},
      {15, 5, "15-5_attachment_5", "five"},
  };
  const mode_t umask_before = umask(077);  // a new file's mode follows the umask
  for (const Case& c : cases) {
    auto saved = mail::imap_download_attachment(download(c.uid, c.index), app, options());
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, (folder / c.file).string());
    EXPECT_EQ(read_file(*saved), c.bytes) << c.file;
    EXPECT_EQ(fs::status(*saved).permissions(), fs::perms::owner_read | fs::perms::owner_write) << c.file;
  }
  umask(umask_before);
  // Nothing was written beside the folder.
  std::size_t outside = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder.parent_path())) {
    if (entry.path().parent_path() != folder && entry.path() != folder) ++outside;
  }
  EXPECT_EQ(outside, 0u);
}

TEST(AttachmentDownload, SameNamesStayApartAndRepeatsReplaceTheirOwnCopy) {
  const shell::AppContext app("com.tavlivat.test");
  fs::remove_all(fs::path(*app.app_data_dir()) / "attachments");  // created again when missing
  auto a = mail::imap_download_attachment(download(16, 2), app, options());
  auto b = mail::imap_download_attachment(download(17, 2), app, options());
  auto again = mail::imap_download_attachment(download(16, 2), app, options());
  ASSERT_TRUE(a.ok() && b.ok() && again.ok()) << a.error() << b.error() << again.error();
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*a, *again);
  EXPECT_EQ(read_file(*a), "%PDF-A");
  EXPECT_EQ(read_file(*b), "%PDF-B");
}

TEST(AttachmentDownload, Failures) {
  const shell::AppContext app("com.tavlivat.test");
  struct Case {
    std::uint32_t uid;
    std::uint64_t index;
    const char* error;
  } cases[] = {
      {9999, 0, "邮件未找到"},
      {1, 3, "附件不存在"},  // index equal to the number of parts
      {1, UINT64_MAX, "附件不存在"},
  };
  for (const Case& c : cases) {
    auto saved = mail::imap_download_attachment(download(c.uid, c.index), app, options());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), c.error);
  }
  // The folder's place is taken by a file: the file system's own text, no prefix.
  const fs::path data = *shell::AppContext("com.tavlivat.blocked").app_data_dir();
  fs::create_directories(data);
  std::ofstream(data / "attachments") << "x";
  auto saved = mail::imap_download_attachment(download(1, 2), shell::AppContext("com.tavlivat.blocked"), options());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Not a directory (os error 20)");
}

TEST(MailboxCommands, RunSideBySide) {
  const shell::AppContext app("com.tavlivat.test");
  shell::Result<json::Value> found = shell::fail("not run");
  shell::Result<std::string> saved = shell::fail("not run");
  std::thread t1([&] { found = mail::imap_fetch_emails(fetch("bulk", 30), options()); });
  std::thread t2([&] { saved = mail::imap_download_attachment(download(1, 2), app, options()); });
  t1.join();
  t2.join();
  EXPECT_TRUE(found.ok()) << found.error();
  EXPECT_TRUE(saved.ok()) << saved.error();
}

// Headers as Chinese mail clients send them, through the search and the download on
// Dovecot: the exact subject, sender and name, and the saved bytes against the source part.
TEST(RealWorldHeaders, SearchDecodesWholeAndDownloadSavesTheSourceBytes) {
  const std::vector<HeaderShape> shapes = header_shapes();
  const shell::AppContext app("com.tavlivat.test");
  const fs::path folder = fs::path(*app.app_data_dir()) / "attachments";
  auto result = mail::imap_fetch_emails(fetch("shapes", 30), options());
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->as_array().size(), shapes.size()) << ::testing::PrintToString(uids_of(*result));
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const HeaderShape& s = shapes[i];
    const auto uid = static_cast<std::uint32_t>(i + 1);
    const json::Value expected = email(uid, s.subject.c_str(), s.from.c_str(), "2025-03-05T10:11:12+08:00",
                                       {attachment(s.index, s.filename.c_str(), s.content_type.c_str(), s.bytes.size())});
    EXPECT_EQ(json::write(result->as_array()[i]), json::write(expected)) << s.what;

    auto saved = mail::imap_download_attachment(download(uid, s.index, "shapes"), app, options());
    ASSERT_TRUE(saved.ok()) << s.what << ": " << saved.error();
    const fs::path path(*saved);
    EXPECT_EQ(path.parent_path(), folder) << s.what;
    if (!s.saved.empty()) {
      EXPECT_EQ(path.filename().string(), s.saved) << s.what;
    }
    EXPECT_LE(path.filename().string().size(), 255u) << s.what;
    EXPECT_TRUE(path.filename().string().starts_with(std::to_string(uid) + "-2_")) << s.what;
    EXPECT_EQ(path.extension().string(), fs::path(s.filename).extension().string()) << s.what;
    EXPECT_EQ(sha256_hex(read_file(*saved)), sha256_hex(s.bytes)) << s.what;
  }
  EXPECT_EQ(count_of(user_flags("shapes"), "\\Seen"), 0u) << "downloads mark nothing as read";
}

TEST(AttachmentDownload, AnAttachedMessageIsSavedAsItWasSent) {
  const shell::AppContext app("com.tavlivat.test");
  auto found = mail::imap_fetch_emails(fetch("forward", 30), options());
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, json::Value(json::Array{email(1, "Fwd: 发票", "boss@example.com", "2025-03-05T10:11:12+08:00",
                                                  {attachment(3, "outer.pdf", "application/pdf", 9)})}));
  auto saved = mail::imap_download_attachment(download(1, 2, "forward"), app, options());
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->ends_with("/1-2_fwd.eml")) << *saved;
  const std::string bytes = read_file(*saved);
  EXPECT_EQ(bytes.size(), forwarded_message_bytes().size());
  EXPECT_EQ(bytes, forwarded_message_bytes());  // CRLF and the GBK body as sent
}

// The daily fetch and the mailbox page may download the same attachment side by side:
// a reader of the saved path must only ever see a whole copy.
TEST(AttachmentDownload, ReadersNeverSeeAPartialCopyWhileItIsDownloadedAgain) {
  const shell::AppContext app("com.tavlivat.test");
  const std::string expected = big_attachment_bytes();
  auto first = mail::imap_download_attachment(download(1, 2, "big"), app, options());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(read_file(*first), expected);

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string got = read_file(*first);
        ++reads;
        if (got.size() != expected.size() || got != expected) ++bad;
      }
    });
  }
  std::vector<std::string> errors;
  std::mutex errors_mutex;
  std::vector<std::thread> downloads;
  for (int d = 0; d < 2; ++d) {  // two side by side, twice each
    downloads.emplace_back([&] {
      for (int round = 0; round < 2; ++round) {
        auto again = mail::imap_download_attachment(download(1, 2, "big"), app, options());
        std::lock_guard lock(errors_mutex);
        if (!again.ok()) errors.push_back(again.error());
        else if (*again != *first) errors.push_back("another path: " + *again);
      }
    });
  }
  for (auto& t : downloads) t.join();
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  EXPECT_GT(reads.load(), 20);
  EXPECT_EQ(bad.load(), 0) << "of " << reads.load() << " reads";
  // No temporary file is left behind.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(*first).parent_path())) {
    if (entry.path().filename().string().starts_with(".")) ADD_FAILURE() << entry.path();
    ++files;
  }
  EXPECT_GE(files, 1u);
}

TEST(AttachmentDownload, AFailedWriteKeepsTheEarlierCopy) {
  const shell::AppContext app("com.tavlivat.test");
  auto first = mail::imap_download_attachment(download(1, 2, "big"), app, options());
  ASSERT_TRUE(first.ok()) << first.error();
  // Files of this process may grow to 1 MiB only: the write of the 24 MiB copy fails
  // with a text, and the process lives on.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &small);
  auto failed = mail::imap_download_attachment(download(1, 2, "big"), app, options());
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "保存附件失败: File too large (os error 27)");
  EXPECT_EQ(sha256_hex(read_file(*first)), sha256_hex(big_attachment_bytes()));
  auto no_temporary_file = [&] {
    for (const auto& entry : fs::directory_iterator(fs::path(*first).parent_path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  };
  no_temporary_file();
  auto again = mail::imap_download_attachment(download(1, 2, "big"), app, options());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(sha256_hex(read_file(*again)), sha256_hex(big_attachment_bytes()));
  no_temporary_file();
}

namespace {

// How many data lines of a uuencoded body (LF line ends) lack how many characters of whole
// groups of four for the byte count their length character gives.
std::map<std::size_t, std::size_t> lines_by_missing_characters(const std::string& body) {
  std::map<std::size_t, std::size_t> lines;
  std::istringstream in(body);
  std::string line;
  std::getline(in, line);  // begin
  while (std::getline(in, line) && !line.empty() && line != "`" && line != "end") {
    const std::size_t count = static_cast<std::size_t>(line[0] - 32) & 63;
    const std::size_t whole = (count + 2) / 3 * 4;
    if (line.size() - 1 < whole) ++lines[whole - (line.size() - 1)];
  }
  return lines;
}

}  // namespace

// An invoice uuencoded under the CRLF line ends that IMAP serves is listed with its own
// size and saved as its own bytes, also when a relay stripped the blanks (zero bits) at the
// ends of its lines; one cut before its end line is still listed, but its download fails
// and leaves no file, not even a temporary one. (LF line ends: the scripted server's tests.)
TEST(AttachmentDownload, UuencodedInvoicesAreSavedWholeOrNotAtAll) {
  const shell::AppContext app("com.tavlivat.uuencoded");
  const fs::path folder = fs::path(*app.app_data_dir()) / "attachments";
  const std::string pdf = uuencoded_invoice_bytes();
  ASSERT_EQ(pdf.size(), 120016u);
  const std::string stripped_pdf = blank_stripped_invoice_bytes();
  ASSERT_EQ(stripped_pdf.size(), 120016u);
  ASSERT_NE(stripped_pdf, pdf);
  // The stripped body really lacks characters: lines short by 1, 2 and 3, and one that kept
  // only its length character; no line still ends in a blank.
  const std::string stripped_body = blank_stripped_invoice_body("\n");
  const auto missing = lines_by_missing_characters(stripped_body);
  for (std::size_t n : {1, 2, 3, 60}) ASSERT_TRUE(missing.contains(n)) << "no line lacks " << n << " characters";
  ASSERT_NE(stripped_body.find("\nM\n"), std::string::npos);
  ASSERT_EQ(stripped_body.find(" \n"), std::string::npos);

  auto found = mail::imap_fetch_emails(fetch("uuencoded", 30), options());
  ASSERT_TRUE(found.ok()) << found.error();
  const char* march5 = "2025-03-05T10:11:12+08:00";
  const char* shop = "shop@example.com";
  const json::Value listed = json::Array{
      email(1, "uuencoded invoice", shop, march5, {attachment(2, "invoice.pdf", "application/pdf", 120016)}),
      email(2, "uuencoded invoice", shop, march5, {attachment(2, "invoice.pdf", "application/pdf", 0)}),
      email(3, "uuencoded invoice", shop, march5, {attachment(2, "invoice.pdf", "application/pdf", 120016)})};
  EXPECT_EQ(json::write(*found), json::write(listed));

  auto saved = mail::imap_download_attachment(download(1, 2, "uuencoded"), app, options());
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, (folder / "1-2_invoice.pdf").string());
  EXPECT_EQ(sha256_hex(read_file(*saved)), sha256_hex(pdf));

  auto from_stripped = mail::imap_download_attachment(download(3, 2, "uuencoded"), app, options());
  ASSERT_TRUE(from_stripped.ok()) << from_stripped.error();
  EXPECT_EQ(*from_stripped, (folder / "3-2_invoice.pdf").string());
  EXPECT_EQ(sha256_hex(read_file(*from_stripped)), sha256_hex(stripped_pdf));

  auto cut = mail::imap_download_attachment(download(2, 2, "uuencoded"), app, options());
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "解析附件失败: the uuencoded data has no \"end\" line");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"1-2_invoice.pdf", "3-2_invoice.pdf"}));
}
