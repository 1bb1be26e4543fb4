#include "app_shell/fatal_signal.hpp"

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tindrel::app_shell {
namespace {

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;

int log_fd = STDERR_FILENO;
// A stack overflow leaves no stack for the handler: it runs on this one (main thread).
alignas(16) char alternate_stack[64 * 1024];

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Appends to a fixed buffer, dropping what does not fit.
struct Writer {
  char* out;
  std::size_t size;
  std::size_t used = 0;

  void text(std::string_view s) {
    for (char c : s) {
      if (used < size) out[used++] = c;
    }
  }
  void number(std::uint64_t n, int width = 1) {
    char digits[20];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0 && count < 20);
    for (int i = count; i < width; ++i) text("0");
    while (count > 0) text(std::string_view(&digits[--count], 1));
  }
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian): no time-zone code, which may lock.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void on_fatal_signal(int signal) {
  // Another library's handler may have been installed after this one and call it in turn: the
  // trace is written once, and the default action is put back here, whoever holds the signal.
  static volatile sig_atomic_t traced = 0;
  if (traced == 0) {
    traced = 1;
    const int saved_errno = errno;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char line[160];
    auto record = fatal_signal_record(signal, now, line, sizeof line);
    write_all(log_fd, record.data(), record.size());
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, log_fd);
    errno = saved_errno;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  pthread_sigmask(SIG_UNBLOCK, &pending, nullptr);
  raise(signal);
}

}  // namespace

std::string_view fatal_signal_record(int signal, const timespec& now, char* out, std::size_t size) {
  Writer w{out, size};
  const std::int64_t seconds = now.tv_sec;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(days, year, month, day);
  w.text("[");
  w.number(static_cast<std::uint64_t>(year < 0 ? 0 : year), 4);
  w.text("-");
  w.number(month, 2);
  w.text("-");
  w.number(day, 2);
  w.text("T");
  w.number(static_cast<std::uint64_t>(rest / 3600), 2);
  w.text(":");
  w.number(static_cast<std::uint64_t>(rest / 60 % 60), 2);
  w.text(":");
  w.number(static_cast<std::uint64_t>(rest % 60), 2);
  w.text(".");
  w.number(static_cast<std::uint64_t>(now.tv_nsec / 1000000), 3);
  w.text("Z critical tindrel_app_lib::shell] Fatal signal ");
  w.text(signal_name(signal));
  w.text(" (");
  w.number(static_cast<std::uint64_t>(signal < 0 ? 0 : signal));
  w.text("); the stack:\n");
  if (w.used == size && size > 0) out[size - 1] = '\n';
  return {out, w.used};
}

void install_fatal_signal_trace(int fd) {
  log_fd = fd;
  // backtrace loads its unwinder on first use, which is not safe inside a handler: load it now.
  void* warm[1];
  backtrace(warm, 1);
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  // Reset on entry and not blocked: a fault inside the handler ends the process.
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

}  // namespace tindrel::app_shell
