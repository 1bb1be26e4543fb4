// Calls that wait on the network never hold up the rest of the program: stalled provider
// calls leave every other command free, and the network pool grows with the calls in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app_shell/router.hpp"
#include "core/runtime.hpp"
#include "fake_provider.hpp"
#include "providers/public_bases.hpp"
#include "support/fake_app.hpp"

namespace tindrel {
namespace {

using fake_provider::FakeProvider;
using fake_provider::Reply;
using std::chrono::milliseconds;
using testing::FakeApp;
using testing::RecordingResolver;

// Waits up to `limit` for `ready`: a bound that only turns a hang into a failure.
template <class Ready>
bool eventually(Ready ready, milliseconds limit = milliseconds(120'000)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

TEST(NetworkWait, StalledProviderCallsLeaveOtherCommandsFree) {
  FakeProvider fake;
  // Accepts and never answers (until the fake stops).
  fake.script("/v1/models", Reply::delayed(milliseconds(600'000), Reply::json(200, "{}")));
  const auto saved = providers::public_bases();
  auto bases = saved;
  bases.openai_api = fake.base_url() + "/v1";
  providers::point_public_bases_at(bases);

  auto app = std::make_shared<FakeApp>();
  constexpr int kStalled = 32;
  std::vector<std::shared_ptr<RecordingResolver>> stalled;
  for (int i = 0; i < kStalled; ++i) {
    stalled.push_back(std::make_shared<RecordingResolver>());
    ASSERT_TRUE(app_shell::dispatch_command({"validate_openai_api_key",
                                             nlohmann::json{{"apiKey", "sk-0123456789abcdefghijklmn"}}, app,
                                             app->window, stalled.back()}));
  }
  // Every call is really out on the network at once.
  EXPECT_TRUE(eventually([&] { return fake.request_count("/v1/models") == kStalled; }))
      << fake.request_count("/v1/models") << " of " << kStalled << " calls reached the provider";

  // Commands of every kind still answer while all of them wait.
  for (const char* name : {"set_window_transparency", "get_screenshot_mode"}) {
    auto other = std::make_shared<RecordingResolver>();
    ASSERT_TRUE(app_shell::dispatch_command({name, nlohmann::json{{"transparency", 3}}, app, app->window, other}));
    auto [ok, json] = other->wait();
    EXPECT_TRUE(ok) << name << ": " << json;
  }
  int answered = 0;
  for (auto& r : stalled) answered += r->answers();
  EXPECT_EQ(answered, 0) << "the other commands answered only after stalled calls gave up";

  fake.stop();  // the stalled calls now end, each answered once
  for (auto& r : stalled) {
    (void)r->wait();
    EXPECT_EQ(r->answers(), 1);
  }
  providers::point_public_bases_at(saved);
}

// Every task gets a thread at once: none of them can finish before all have started, which a
// capped pool would never allow.
TEST(NetworkWait, PoolGrowsWithTheTasksInFlight) {
  constexpr int kTasks = 48;
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  std::atomic<int> met{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < kTasks; ++i) {
    core::spawn_network([&] {
      std::unique_lock lock(m);
      ++started;
      cv.notify_all();
      if (cv.wait_for(lock, std::chrono::seconds(120), [&] { return started == kTasks; })) ++met;
      ++finished;
    });
  }
  ASSERT_TRUE(eventually([&] { return finished.load() == kTasks; }, milliseconds(180'000)));
  EXPECT_EQ(met.load(), kTasks);
  EXPECT_GE(core::network_threads(), static_cast<std::size_t>(kTasks)) << "idle threads stay for more work";

  // Idle threads are reused rather than multiplied.
  const std::size_t threads = core::network_threads();
  std::atomic<int> again{0};
  for (int i = 0; i < kTasks; ++i) core::spawn_network([&] { ++again; });
  ASSERT_TRUE(eventually([&] { return again.load() == kTasks; }));
  EXPECT_EQ(core::network_threads(), threads);
}

// A task of the ordered lane that does not end (a credential store that does not answer) holds
// up only the tasks given after it, never the thread that gave them.
TEST(NetworkWait, OrderedTasksRunOneAfterAnotherOffTheCallingThread) {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::vector<int> ran;
  const auto caller = std::this_thread::get_id();
  std::atomic<int> on_caller{0};
  core::spawn_ordered([&] {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return released; });
    ran.push_back(0);
  });
  for (int i = 1; i <= 5; ++i) {
    core::spawn_ordered([&, i] {
      if (std::this_thread::get_id() == caller) ++on_caller;
      std::lock_guard lock(m);
      ran.push_back(i);
    });
  }
  {
    std::lock_guard lock(m);
    EXPECT_TRUE(ran.empty()) << "a task ran before the one given first had ended";
    released = true;
  }
  cv.notify_all();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(m);
    return ran.size() == 6;
  }));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(on_caller.load(), 0);
}

// The key commands are answered from the ordered lane, not from the thread that dispatched them.
TEST(NetworkWait, KeyCommandsAnswerOffTheDispatchingThread) {
  struct ThreadResolver : RecordingResolver {
    void resolve(std::string json) override {
      answered_on = std::this_thread::get_id();
      RecordingResolver::resolve(std::move(json));
    }
    void reject(std::string json) override {
      answered_on = std::this_thread::get_id();
      RecordingResolver::reject(std::move(json));
    }
    std::atomic<std::thread::id> answered_on{};
  };
  auto app = std::make_shared<FakeApp>();
  auto resolver = std::make_shared<ThreadResolver>();
  ASSERT_TRUE(app_shell::dispatch_command(
      {"get_credential_storage_status", nlohmann::json::object(), app, app->window, resolver}));
  (void)resolver->wait();
  EXPECT_NE(resolver->answered_on.load(), std::this_thread::get_id());
}

}  // namespace
}  // namespace tindrel
