#include "src/mail/provider_quirks.h"

namespace mail {

void identify_client(ImapSession& session) {
  // A server whose LOGIN answer names no capabilities is asked for them.
  if (session.capabilities().empty()) (void)session.simple("CAPABILITY");
  if (!session.has_capability("ID")) return;
  (void)session.simple("ID (\"name\" \"Tavli-VAT\" \"version\" \"0.1.0\")");
}

}  // namespace mail
