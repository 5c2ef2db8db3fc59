/*
 * Search rules that need no server, built on GLib: the IMAP SINCE date from a day count, Unicode
 * lower-casing, the keyword list, the choice of attachments from a parsed MimeMessage and the JSON
 * record of one mail. The attachments that accepted_attachments picks are what matches_keywords
 * searches by name and what email_record lists.
 */
#include "src/mail/search_rules.h"
#include "shell/utf8.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace mail {

std::string imap_search_date(std::uint32_t days) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  GDateTime* now = g_date_time_new_now_local();
  // Days become seconds, so 30 days is 2,592,000 s back from now, and the date is the local
  // calendar day of that instant; GLib answers null when the result leaves its range, and the date
  // then falls back to now.
  GDateTime* since = g_date_time_add_seconds(now, -static_cast<gdouble>(days) * 86400.0);
  GDateTime* date = since ? since : now;
  char text[32];
  // GLib's month runs from 1 to 12, hence the minus one; day 5 prints as 05, giving for example
  // 05-Mar-2025.
  std::snprintf(text, sizeof text, "%02d-%s-%04d", g_date_time_get_day_of_month(date),
                kMonths[g_date_time_get_month(date) - 1], g_date_time_get_year(date));
  if (since) g_date_time_unref(since);
  g_date_time_unref(now);
  return text;
}

std::string lower_case(const std::string& text) {
  // Invalid bytes are first made into valid UTF-8, which g_utf8_strdown expects.
  std::string valid = shell::to_utf8_lossy(text);
  gchar* lowered = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
  std::string out(lowered);
  g_free(lowered);
  return out;
}

std::vector<std::string> keyword_list(const std::vector<std::string>& extra) {
  std::vector<std::string> list{"发票", "invoice", "电子发票", "增值税", "票据",
                                "billing", "receipt", "tax", "fapiao", "发 票"};
  for (const std::string& keyword : extra) {
    // Extras are compared after lower-casing, so "Invoice" adds nothing and "Rechnung" is added as
    // "rechnung"; the built-ins keep their places at the front.
    std::string lowered = lower_case(keyword);
    if (std::find(list.begin(), list.end(), lowered) == list.end()) list.push_back(std::move(lowered));
  }
  return list;
}

std::vector<Attachment> accepted_attachments(const MimeMessage& message) {
  std::vector<Attachment> out;
  for (std::size_t i = 0; i < message.part_count(); ++i) {
    std::optional<std::string> name = message.part_filename(i);
    if (!name) continue;
    std::string media = message.part_media_text(i);
    std::string lowered = lower_case(*name);
    // Either the media text or the lower-cased name is enough: application/octet-stream named
    // SCAN.JPG is kept, as is application/pdf under any name; parts without a name were skipped
    // above.
    bool accepted = media.find("pdf") != std::string::npos || media.find("image/") != std::string::npos ||
                    lowered.ends_with(".pdf") || lowered.ends_with(".jpg") || lowered.ends_with(".jpeg") ||
                    lowered.ends_with(".png");
    if (!accepted) continue;
    // A body that cannot be decoded whole is still listed, so that the mail is seen; its
    // download fails and writes nothing, which is the size listed.
    auto size = message.part_size(i);
    out.push_back({i, std::move(*name), std::move(media), size ? *size : 0});
  }
  return out;
}

bool matches_keywords(const std::string& subject, const std::vector<Attachment>& attachments,
                      const std::vector<std::string>& keywords) {
  std::string text = lower_case(subject);
  // The names follow the subject with a space before each, so each keyword needs one substring
  // test over all of them.
  for (const Attachment& a : attachments) text += " " + lower_case(a.filename);
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](const std::string& k) { return text.find(k) != std::string::npos; });
}

json::Value email_record(std::uint32_t uid, const std::string& subject, const std::string& from,
                         const std::string& date, const std::vector<Attachment>& attachments) {
  json::Array list;
  for (const Attachment& a : attachments) {
    list.push_back(json::Object{{"index", a.index},
                                {"filename", a.filename},
                                {"content_type", a.content_type},
                                {"size", a.size}});
  }
  return json::Object{{"uid", uid}, {"subject", subject}, {"from", from}, {"date", date},
                      {"attachments", std::move(list)}};
}

}  // namespace mail
