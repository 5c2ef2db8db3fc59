// The command handler the shell hands every call that is not a plug-in call.
#pragma once

#include "shell/command.h"

namespace lib {

// Matches call.name byte for byte against the command table. Declines (false, call left
// unanswered) a name not in the table. Otherwise takes the call (true): an inline
// command has answered through call.reply before this returns; a task command is
// started on call.app's run time and answers when it ends.
bool dispatch_command(shell::Call& call);

}  // namespace lib
