// A process that keeps its memory private: no core dump, and no other process of the same user
// may read its memory or its environment.
#include "platform/memory_privacy.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "support/other_user.hpp"

namespace tindrel::platform {
namespace {

using testing::fork_as_other_user;
using testing::what_other_user_may_read;

TEST(MemoryPrivacy, OtherProcessesOfTheUserCannotReadIt) {
  struct Case {
    bool kept_private;
    int dumpable;
    int readable;  // what_other_user_may_read
  };
  for (const Case c : {Case{false, 1, 3}, Case{true, 0, 0}}) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t target = fork_as_other_user([&] {
      ::close(ready[0]);
      ::close(release[1]);
      // A change of user leaves a process not dumpable: start as an ordinary one would.
      ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
      if (c.kept_private && !keep_memory_private()) return 9;
      const char dumpable = static_cast<char>(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
      if (::write(ready[1], &dumpable, 1) != 1) return 8;
      char gone;
      (void)::read(release[0], &gone, 1);  // until the test lets go
      return 0;
    });
    ASSERT_GT(target, 0);
    ::close(ready[1]);
    ::close(release[0]);
    char dumpable = -1;
    ASSERT_EQ(::read(ready[0], &dumpable, 1), 1) << "the target did not start";
    EXPECT_EQ(dumpable, c.dumpable) << c.kept_private;
    const int readable = what_other_user_may_read(target);
    ::close(release[1]);
    ::close(ready[0]);
    EXPECT_EQ(testing::exit_status_of(target), 0);
    if (!c.kept_private && readable != c.readable) GTEST_SKIP() << testing::kMemoryClosedAlready;
    EXPECT_EQ(readable, c.readable) << c.kept_private;
  }
}

}  // namespace
}  // namespace tindrel::platform
