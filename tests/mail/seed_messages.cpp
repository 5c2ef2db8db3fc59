#include "seed_messages.h"

namespace mailtest {

std::string simple_message(const std::string& subject, const std::string& part_headers,
                           const std::string& base64_body) {
  return "From: Shop <shop@example.com>\r\n" + (subject.empty() ? std::string() : "Subject: " + subject + "\r\n") +
         "Date: Wed, 05 Mar 2025 10:11:12 +0800\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"B1\"\r\n\r\n"
         "--B1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlease find it attached.\r\n"
         "--B1\r\n" + part_headers + "Content-Transfer-Encoding: base64\r\n\r\n" + base64_body + "\r\n"
         "--B1--\r\n";
}

namespace {

const std::string kPdf = "JVBERi1mYWtl";  // "%PDF-fake", 9 bytes

std::string pdf_part(const std::string& name) {
  return "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n";
}

}  // namespace

std::vector<SeedMessage> rules_mailbox() {
  std::vector<SeedMessage> m;
  // 1: container, text body, named PDF at index 2.
  m.push_back({simple_message("Your invoice for March", pdf_part("invoice-1.pdf"),
                              "JVBERi0xLjQgZmFrZSBpbnZvaWNlIG9uZQo="), 0});
  // 2: HTML with inline images named by Content-Type "name".
  m.push_back({"From: Tax Office <notice@tax.example>\r\nSubject: 电子发票开具通知\r\n"
               "Date: Thu, 06 Mar 2025 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n"
               "--R\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p><img src=\"cid:logo\"></p>\r\n"
               "--R\r\nContent-Type: image/png; name=\"logo.png\"\r\nContent-ID: <logo>\r\n"
               "Content-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0K\r\n"
               "--R\r\nContent-Type: image/jpeg; name=\"qr.jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               "/9j/4A==\r\n--R--\r\n", 0});
  // 3: a PDF typed application/octet-stream, accepted by its upper-case name.
  m.push_back({simple_message("Monthly statement",
                              "Content-Type: application/octet-stream; name=\"INVOICE_7.PDF\"\r\n", kPdf), 0});
  // 4: a PDF without any name: no attachment.
  m.push_back({simple_message("发票 without a name", "Content-Type: application/pdf\r\n", kPdf), 0});
  // 5: a forwarded message whose own attachment is not listed, then an outer PDF at 3.
  m.push_back({"From: Boss <boss@example.com>\r\nSubject: Fwd: 发票\r\nDate: Wed, 05 Mar 2025 10:11:12 +0800\r\n"
               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"O\"\r\n\r\n"
               "--O\r\nContent-Type: text/plain\r\n\r\nsee below\r\n"
               "--O\r\nContent-Type: message/rfc822\r\n\r\n"
               "Subject: inner\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"I\"\r\n\r\n"
               "--I\r\nContent-Type: application/pdf; name=\"inner.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               + kPdf + "\r\n--I--\r\n"
               "--O\r\n" + pdf_part("outer.pdf") + "Content-Transfer-Encoding: base64\r\n\r\n" + kPdf +
               "\r\n--O--\r\n", 0});
  // 6: RFC 2047 subject; the top part itself is the attachment (index 0), RFC 2231 name.
  m.push_back({"From: a@example.com\r\nSubject: =?UTF-8?B?5aKe5YC856iO5LiT55So5Y+R56Wo?=\r\n"
               "Date: Mon, 03 Mar 2025 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
               "Content-Type: application/pdf\r\n"
               "Content-Disposition: attachment; filename*=UTF-8''%E5%8F%91%E7%A5%A8.pdf\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" + kPdf + "\r\n", 0});
  // 7: a raw GBK file name and a GBK text body.
  m.push_back({"From: b@example.com\r\nSubject: Scanned document\r\nDate: Tue, 04 Mar 2025 23:59:59 -0530\r\n"
               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"G\"\r\n\r\n"
               "--G\r\nContent-Type: text/plain; charset=gbk\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
               "\xb7\xa2\xc6\xb1\r\n"
               "--G\r\nContent-Type: application/pdf; name=\"\xb5\xe7\xd7\xd3\xb7\xa2\xc6\xb1.pdf\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" + kPdf + "\r\n--G--\r\n", 0});
  // 8: no subject at all.
  m.push_back({simple_message("", pdf_part("receipt.pdf"), kPdf), 0});
  // 9: the sender inside a group.
  {
    std::string raw = simple_message("Billing run", "Content-Type: image/png; name=\"scan.png\"\r\n", "iVBORw0K");
    raw.replace(0, raw.find("\r\n"), "From: Accounts: billing@example.com, other@example.com;");
    m.push_back({raw, 0});
  }
  // 10-12: keyword spelling.
  m.push_back({simple_message("YOUR TAX DOCUMENT", pdf_part("doc.pdf"), kPdf), 0});
  m.push_back({simple_message("发 票 整理", pdf_part("x.pdf"), kPdf), 0});
  m.push_back({simple_message("发  票 两个空格", pdf_part("y.pdf"), kPdf), 0});
  // 13: outside 30 days, inside 90.
  m.push_back({simple_message("Old invoice", pdf_part("old.pdf"), kPdf), 60});
  // 14: no built-in keyword.
  m.push_back({simple_message("Hello", pdf_part("hello.pdf"), kPdf), 0});
  // 15: names that try to leave the folder, and a part without a name at index 3.
  m.push_back({"From: c@example.com\r\nSubject: traversal\r\nDate: Wed, 05 Mar 2025 10:11:12 +0800\r\n"
               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"T\"\r\n\r\n"
               "--T\r\n" + pdf_part("../../x.pdf") + "\r\none\r\n"
               "--T\r\n" + pdf_part("/etc/evil.pdf") + "\r\ntwo\r\n"
               "--T\r\nContent-Type: application/pdf\r\n\r\nthree\r\n"
               "--T\r\n" + pdf_part("a\\\\b\\\\c.pdf") + "\r\nfour\r\n"
               "--T\r\n" + pdf_part("..") + "\r\nfive\r\n--T--\r\n", 0});
  // 16, 17: two different attachments with the same name.
  m.push_back({simple_message("dup A invoice", pdf_part("invoice.pdf"), "JVBERi1B"), 0});
  m.push_back({simple_message("dup B invoice", pdf_part("invoice.pdf"), "JVBERi1C"), 0});
  return m;
}

std::vector<SeedMessage> bulk_mailbox() {
  std::vector<SeedMessage> m;
  m.push_back({"From: n@example.com\r\nSubject: newsletter invoice\r\n\r\nno attachment\r\n", 0});
  for (int i = 2; i <= 56; ++i) {
    m.push_back({simple_message("invoice " + std::to_string(i), pdf_part("i" + std::to_string(i) + ".pdf"),
                                kPdf), 0});
  }
  return m;
}

}  // namespace mailtest
