// A signal that a system call raises on its own thread, kept from ending the process.
#pragma once

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace mail {

// While a guard lives, the signal is blocked on this thread, so the call that would raise
// it (a write to a peer gone away: SIGPIPE; a write past the file-size limit: SIGXFSZ)
// fails with its error instead; one raised meanwhile is taken off the thread's pending set.
class BlockedSignal {
 public:
  explicit BlockedSignal(int signo) : signo_(signo) {
    sigemptyset(&set_);
    sigaddset(&set_, signo_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, signo_) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~BlockedSignal() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, signo_) == 1) {
      timespec zero{0, 0};
      while (sigtimedwait(&set_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  BlockedSignal(const BlockedSignal&) = delete;
  BlockedSignal& operator=(const BlockedSignal&) = delete;

 private:
  int signo_;
  sigset_t set_;
  sigset_t old_;
  bool was_pending_ = false;
};

}  // namespace mail
