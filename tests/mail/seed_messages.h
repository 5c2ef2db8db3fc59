// Test mailboxes: "rules" shows each search and download rule once; "bulk" holds more
// qualifying messages than one search returns.
#pragma once

#include <string>
#include <vector>

#include "dovecot_server.h"

namespace mailtest {

std::vector<SeedMessage> rules_mailbox();
std::vector<SeedMessage> bulk_mailbox();

// A message with the given subject and one base64 attachment part after a text body.
std::string simple_message(const std::string& subject, const std::string& part_headers,
                           const std::string& base64_body);

}  // namespace mailtest
