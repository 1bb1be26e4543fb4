/*
 * Tests the line written for a fatal signal and the handler that writes it. The record tests call
 * the formatter directly with fixed times. The death tests install the handler in a child process,
 * raise a signal there, and check both what was written and which signal ended the child.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app_shell/fatal_signal.hpp"

namespace tindrel::app_shell {
namespace {

// The formatter returns a view into the caller's buffer, so the text is copied before the buffer
// goes away.
std::string record(int signal, timespec now, std::size_t size = 160) {
  std::string buffer(size, '\0');
  return std::string(fatal_signal_record(signal, now, buffer.data(), buffer.size()));
}

TEST(FatalSignalRecord, LaidOutLikeTheLogInUtc) {
  struct Case {
    int signal;
    timespec now;
    const char* line;
  };
  // Nanoseconds are cut to milliseconds, not rounded: 999999999 stays .999 and does not carry into
  // the next day, and 1000000 gives .001. The signal numbers are those of Linux, such as 7 for
  // SIGBUS.
  for (const auto& c : {
           Case{SIGSEGV,
                {0, 0},
                "[1970-01-01T00:00:00.000Z critical tindrel_app_lib::shell] Fatal signal SIGSEGV (11); the stack:\n"},
           // A leap day, the last millisecond of it.
           Case{SIGABRT,
                {1709251199, 999999999},
                "[2024-02-29T23:59:59.999Z critical tindrel_app_lib::shell] Fatal signal SIGABRT (6); the stack:\n"},
           Case{SIGBUS,
                {1797415200, 500000000},
                "[2026-12-16T10:00:00.500Z critical tindrel_app_lib::shell] Fatal signal SIGBUS (7); the stack:\n"},
           Case{SIGFPE,
                {951782400, 0},
                "[2000-02-29T00:00:00.000Z critical tindrel_app_lib::shell] Fatal signal SIGFPE (8); the stack:\n"},
           Case{SIGILL,
                {4102444799, 1000000},
                "[2099-12-31T23:59:59.001Z critical tindrel_app_lib::shell] Fatal signal SIGILL (4); the stack:\n"},
       }) {
    EXPECT_EQ(record(c.signal, c.now), c.line);
  }
}

TEST(FatalSignalRecord, CutToTheBufferAndStillOneLine) {
  auto cut = record(SIGSEGV, {0, 0}, 12);
  // Eleven characters and the newline fill the 12 bytes exactly: the newline keeps its place at
  // the end, and no terminating null is counted.
  EXPECT_EQ(cut, "[1970-01-01\n");
  EXPECT_EQ(record(SIGSEGV, {0, 0}, 0), "");
}

// The handler writes the record and the frames, then the signal takes its default action.
TEST(FatalSignalTraceDeathTest, WritesTheTraceAndDiesOfTheSameSignal) {
  // Runs the child by starting the test binary again, instead of going on from a fork of a process
  // that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_fatal_signal_trace(STDERR_FILENO);
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV),
      "critical tindrel_app_lib::shell\\] Fatal signal SIGSEGV \\(11\\); the stack:\n.*\\[0x[0-9a-f]+\\]");
  // The same for abort(), which raises SIGABRT itself: the handler must let that signal end the
  // process too.
  EXPECT_EXIT(
      {
        install_fatal_signal_trace(STDERR_FILENO);
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "Fatal signal SIGABRT \\(6\\); the stack:\n.*\\[0x[0-9a-f]+\\]");
}

// What the web engine does: its own handler, installed later, hands the signal on to ours.
struct sigaction earlier {};
// Needs earlier to be filled in by sigaction, so our handler must be installed before this one.
void chaining_handler(int signal) { earlier.sa_handler(signal); }

TEST(FatalSignalTraceDeathTest, OneTraceWhenALaterHandlerChainsToOurs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string log = ::testing::TempDir() + "fatal_signal_chained.log";
  std::remove(log.c_str());
  EXPECT_EXIT(
      {
        alarm(60);  // a handler loop would otherwise never end
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        install_fatal_signal_trace(fd);
        struct sigaction chain {};
        chain.sa_handler = chaining_handler;
        sigemptyset(&chain.sa_mask);
        sigaction(SIGSEGV, &chain, &earlier);
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // The child has died by now, so the file holds what its handlers wrote. It is read here because
  // the trace went to this file and not to standard error.
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t records = 0;
  for (auto at = text.find("Fatal signal"); at != std::string::npos; at = text.find("Fatal signal", at + 1)) ++records;
  // A second record would mean the two handlers went round again before the signal ended the
  // process.
  EXPECT_EQ(records, 1u) << text;
  std::remove(log.c_str());
}

}  // namespace
}  // namespace tindrel::app_shell
