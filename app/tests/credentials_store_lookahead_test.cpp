#include "credentials/store_lookahead.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tindrel::credentials {
namespace {

using namespace std::chrono_literals;

// A store whose answers wait until the test lets them go; it counts what it was asked.
class GatedStore {
 public:
  StoreLookahead::Ask ask() {
    return [this](const std::string& user) -> StoreLookahead::Answer {
      std::unique_lock lock(mutex_);
      ++asked_[user];
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
      if (user == "missing") return std::unexpected(std::string("No matching entry"));
      return "key of " + user;
    };
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait_asked(const std::string& user) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return asked_[user] > 0; });
  }
  int asked(const std::string& user) {
    std::lock_guard lock(mutex_);
    return asked_[user];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> asked_;
  bool open_ = false;
};

// "none", the key, or "error: …".
std::string shown(const std::optional<StoreLookahead::Answer>& a) {
  if (!a) return "none";
  return *a ? **a : "error: " + a->error();
}

TEST(StoreLookahead, EachAnswerServesOneReadOfItsOwnUser) {
  GatedStore store;
  store.open();
  StoreLookahead ahead(store.ask(), 60s);
  ahead.start({"claude_api_key", "missing"});
  EXPECT_EQ(shown(ahead.take("claude_api_key")), "key of claude_api_key");
  EXPECT_EQ(shown(ahead.take("missing")), "error: No matching entry");
  // Taken once: later reads and users never asked ahead ask the store themselves.
  EXPECT_EQ(shown(ahead.take("claude_api_key")), "none");
  EXPECT_EQ(shown(ahead.take("openai_api_key")), "none");
  EXPECT_EQ(store.asked("claude_api_key"), 1);
}

TEST(StoreLookahead, AReadWaitsForAnAnswerStillOnItsWay) {
  GatedStore store;
  StoreLookahead ahead(store.ask(), 60s);
  ahead.start({"claude_api_key"});
  store.wait_asked("claude_api_key");
  std::optional<StoreLookahead::Answer> got;
  std::thread reader([&] { got = ahead.take("claude_api_key"); });
  store.open();
  reader.join();
  EXPECT_EQ(shown(got), "key of claude_api_key");
}

TEST(StoreLookahead, ForgottenStaleOrReplacedAnswersServeNoRead) {
  GatedStore store;
  store.open();
  {
    StoreLookahead ahead(store.ask(), 60s);
    ahead.start({"claude_api_key"});
    ahead.forget();  // a key was saved meanwhile
    EXPECT_EQ(shown(ahead.take("claude_api_key")), "none");
  }
  {
    StoreLookahead ahead(store.ask(), 0ms);  // no longer fresh once asked
    ahead.start({"claude_api_key"});
    EXPECT_EQ(shown(ahead.take("claude_api_key")), "none");
  }
  {
    StoreLookahead ahead(store.ask(), 60s);
    ahead.start({"claude_api_key"});
    ahead.start({"openai_api_key"});  // a later capture: its round alone counts
    EXPECT_EQ(shown(ahead.take("claude_api_key")), "none");
    EXPECT_EQ(shown(ahead.take("openai_api_key")), "key of openai_api_key");
  }
}

}  // namespace
}  // namespace tindrel::credentials
