/*
 * Lists recent mail that has attachments. After open_inbox, a UID SEARCH since a date derived from
 * request.days finds candidates, and one UID FETCH of all of them streams each message to a
 * callback. The callback parses it, keeps it only when it has accepted attachments and its subject
 * or attachments match the keywords, and appends a JSON record, up to kMaxResults.
 */
#include <string>

#include "src/mail/commands.h"
#include "src/mail/connect_steps.h"
#include "src/mail/mime_message.h"
#include "src/mail/search_rules.h"

namespace mail {
namespace {

constexpr std::size_t kMaxResults = 50;

// A comma-separated UID set: {3, 17, 42} gives "3,17,42", and an empty list gives "".
std::string join_uids(const std::vector<std::uint32_t>& uids) {
  std::string set;
  for (std::uint32_t uid : uids) {
    if (!set.empty()) set += ',';
    set += std::to_string(uid);
  }
  return set;
}

}  // namespace

shell::Result<json::Value> imap_fetch_emails(const FetchRequest& request, const ConnectOptions& options) {
  const Account account{request.host, request.port, request.username, request.password};
  auto session = open_inbox(account, "连接 " + request.host + ":" + std::to_string(request.port) + " 失败: ",
                            options);
  if (!session) return std::move(session).take_error();
  ImapSession& imap = **session;

  auto uids = imap.uid_search_since(imap_search_date(request.days));
  if (!uids) return shell::fail("搜索邮件失败: " + uids.error());
  // With no match the session logs out and returns an empty array, so FETCH is never sent an empty
  // UID set.
  if (uids->empty()) {
    (void)imap.logout();
    return json::Value(json::Array{});
  }

  const std::vector<std::string> keywords = keyword_list(request.extra_keywords);
  json::Array result;
  // Messages are looked at as their responses arrive; the rest of the answer is still
  // read to its end once the result is full.
  auto fetched = imap.uid_fetch_messages(join_uids(*uids), [&](FetchData& data) {
    if (result.size() >= kMaxResults || !data.message) return;
    auto message = MimeMessage::parse(*data.message);
    // The raw text is freed once it is parsed.
    data.message.reset();
    if (!message) return;
    std::vector<Attachment> attachments = accepted_attachments(*message);
    if (attachments.empty()) return;
    const std::string subject = message->subject().value_or("(无主题)");
    if (!matches_keywords(subject, attachments, keywords)) return;
    // A response without a UID is recorded under UID 0.
    result.push_back(email_record(data.uid.value_or(0), subject, message->from_address(),
                                  message->date_rfc3339(), attachments));
  });
  if (!fetched) return shell::fail("获取邮件失败: " + fetched.error());

  (void)imap.logout();
  return json::Value(std::move(result));
}

}  // namespace mail
