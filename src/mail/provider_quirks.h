// Server habits that the plain IMAP steps do not cover, kept apart from them.
#pragma once

#include "src/mail/imap_session.h"

namespace mail {

// Some providers (163, 126, yeah.net) refuse SELECT with "Unsafe Login" until the client
// names itself with ID (RFC 2971). Sent after LOGIN when the server offers ID (asked
// with CAPABILITY when the LOGIN answer did not tell); every outcome is ignored, so it
// adds no way to fail.
void identify_client(ImapSession& session);

}  // namespace mail
