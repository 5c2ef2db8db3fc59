// The start routine: builds the shell with the application's plug-ins, set-up hook,
// command handler and generated context, and runs its event loop. Never returns.
#pragma once

namespace lib {

[[noreturn]] void run();

}  // namespace lib
