// Calls that wait on the network never hold up the rest of the program: stalled provider
// calls leave every other command free, and the network pool grows with the calls in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/http/public_bases.hpp"
#include "core/runtime.hpp"
#include "fake_provider.hpp"
#include "shell/router.hpp"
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
bool eventually(Ready ready, milliseconds limit = milliseconds(20'000)) {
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
  const auto saved = core::http::public_bases();
  auto bases = saved;
  bases.openai_api = fake.base_url() + "/v1";
  core::http::point_public_bases_at(bases);

  auto app = std::make_shared<FakeApp>();
  constexpr int kStalled = 32;
  std::vector<std::shared_ptr<RecordingResolver>> stalled;
  for (int i = 0; i < kStalled; ++i) {
    stalled.push_back(std::make_shared<RecordingResolver>());
    ASSERT_TRUE(shell::dispatch_command(
        {"validate_openai_api_key", nlohmann::json{{"apiKey", "sk-0123456789abcdefghijklmn"}}, app, app->window,
         stalled.back()}));
  }
  // Every call is really out on the network at once.
  EXPECT_TRUE(eventually([&] { return fake.request_count("/v1/models") == kStalled; }))
      << fake.request_count("/v1/models") << " of " << kStalled << " calls reached the provider";

  // Commands of every kind still answer while all of them wait.
  for (const char* name : {"set_window_transparency", "get_screenshot_mode"}) {
    auto other = std::make_shared<RecordingResolver>();
    ASSERT_TRUE(shell::dispatch_command({name, nlohmann::json{{"transparency", 3}}, app, app->window, other}));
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
  core::http::point_public_bases_at(saved);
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
      if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == kTasks; })) ++met;
      ++finished;
    });
  }
  ASSERT_TRUE(eventually([&] { return finished.load() == kTasks; }, milliseconds(60'000)));
  EXPECT_EQ(met.load(), kTasks);
  EXPECT_GE(core::network_threads(), static_cast<std::size_t>(kTasks)) << "idle threads stay for more work";

  // Idle threads are reused rather than multiplied.
  const std::size_t threads = core::network_threads();
  std::atomic<int> again{0};
  for (int i = 0; i < kTasks; ++i) core::spawn_network([&] { ++again; });
  ASSERT_TRUE(eventually([&] { return again.load() == kTasks; }));
  EXPECT_EQ(core::network_threads(), threads);
}

}  // namespace
}  // namespace tindrel
