// The bridge against a real web view: a page of the app scheme calls commands whose answers
// come from worker threads, late (past the ten seconds after which WebKit renews its own script
// context), in hundreds at once, after the page forced garbage collections, and after the page
// that made the call has reloaded. Needs a display (run under tests/e2e/with-display).
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "desktop/builder.hpp"
#include "desktop/embedded/table_writer.hpp"

namespace tindrel::desktop {
namespace {

using namespace std::chrono_literals;

// Longer than WebKit keeps an idle script context for its messages.
constexpr int kLateMs = 12000;

constexpr const char* kPage =
    R"(<!doctype html><html><head><script src="./bridge_test.js"></script></head><body></body></html>)";

// The page's side. Phase one runs on the first load and ends by reloading with calls in flight;
// phase two waits until the core has answered those into the gone page, calls again and reports.
constexpr const char* kScript = R"JS(
(async () => {
  const invoke = (cmd, args) => window.__TINDREL__.invoke(cmd, args);
  const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
  const churn = () => { let keep = 0; for (let i = 0; i < 40; i++) { const a = new Array(250000).fill(i); keep += a.length; } return keep; };
  const report = JSON.parse(sessionStorage.getItem('report') || '{}');

  if (!sessionStorage.getItem('reloaded')) {
    // A late answer, while the page churns its heap and other calls come and go.
    const late = settle(invoke('answer_after', { ms: LATE_MS, value: { late: true, text: 'l\u00e4te \u2028 "quoted"' } }));
    churn();
    await new Promise((r) => setTimeout(r, LATE_MS - 1500));
    const between = await settle(invoke('answer_after', { ms: 0, value: 'between' }));
    report.late = await late;
    report.between = between;
    churn();

    // Hundreds at once, answered out of order from many threads; every tenth one fails.
    const many = [];
    for (let i = 0; i < 300; i++) {
      many.push(settle(i % 10 === 9 ? invoke('fail_after', { ms: i % 7, message: 'failed ' + i }) : invoke('answer_after', { ms: (i * 7) % 23, value: i })));
    }
    report.many = await Promise.all(many);

    // A call the core drops without answering.
    report.dropped = await settle(invoke('drop', {}));

    // A long text answered, then sent back inside a longer argument twice (the second time the
    // core no longer keeps it) and once changed: each reaches the core whole.
    const long = await invoke('long_answer', {});
    const arg = 'data:x;base64,' + long.data;
    report.keptBack = [];
    for (const text of [arg, arg, arg.slice(0, -1) + '!']) report.keptBack.push(await settle(invoke('check_text', { text, mode: 'coding' })));

    // A screenshot's size (5.7 MB of Base64, as at 3840x2160): the page reads it byte for byte
    // (sent back changed at its end, it travels whole), and the kept copy goes back by name.
    const shot = await invoke('capture_answer', {});
    report.captureValue = { keys: Object.keys(shot), width: shot.width, height: shot.height, method: shot.method, length: shot.data.length };
    const url = 'data:image/png;base64,' + shot.data;
    report.captureBack = [];
    for (const imageData of [url, url.slice(0, -1) + '!']) report.captureBack.push(await settle(invoke('check_capture', { imageData, model: 'm' })));

    // Replies of megabytes, not kept, an answer and a failure: each reads whole (sent back, the
    // core compares them).
    const big = await invoke('big_answer', {});
    report.big = await settle(invoke('check_big', { text: big.text }));
    const bigFailure = await settle(invoke('big_failure', {}));
    report.bigFailure = bigFailure.ok ? bigFailure : await settle(invoke('check_big', { text: bigFailure.error }));

    // Calls in flight while the page goes away: the core holds them until the next page asks.
    for (let i = 0; i < 5; i++) invoke('answer_after', { value: 'gone ' + i, held: true });
    report.inFlightAtReload = await invoke('held', {});
    sessionStorage.setItem('report', JSON.stringify(report));
    sessionStorage.setItem('reloaded', '1');
    location.reload();
    return;
  }

  // After the reload: the old page's answers are given while this one runs.
  await invoke('release_held', {});
  let held = await invoke('held', {});
  while (held > 0) {
    await new Promise((r) => setTimeout(r, 200));
    held = await invoke('held', {});
  }
  churn();
  report.afterReload = await Promise.all([0, 1, 2].map((i) => settle(invoke('answer_after', { ms: 10 * i, value: 'again ' + i }))));
  await invoke('report', report);
})().catch((e) => window.__TINDREL__.invoke('report', { failed: String(e && e.stack || e) }));
)JS";

std::string brotli(const std::string& bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        &size, reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

std::string front_end() {
  std::string script = kScript;
  for (auto at = script.find("LATE_MS"); at != std::string::npos; at = script.find("LATE_MS")) {
    script.replace(at, 7, std::to_string(kLateMs));
  }
  embedded::TableContents contents;
  for (const auto& [file, text] :
       {std::pair<std::string, std::string>{"/index.html", kPage}, {"/bridge_test.js", script}}) {
    contents.files.push_back({file, brotli(text), static_cast<std::uint32_t>(text.size())});
  }
  contents.pages.push_back({"/index.html", "", 0});
  auto blob = embedded::write_table(contents);
  return blob ? *blob : std::string();
}

// Longer than the bridge's least kept text, with texts that JSON escapes.
const std::string& long_text() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < 300000; ++i) t += "line " + std::to_string(i) + " \"q\" \u00e9\u2028\\ ";
    return t;
  }();
  return text;
}

// A capture's reply: Base64 of every symbol, as long as a busy 3840x2160 screen gives.
const std::string& capture_text() {
  static const std::string text = [] {
    static constexpr char kSymbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string t(5'737'408, 'A');
    std::uint32_t seed = 5;
    for (auto& c : t) {
      seed = seed * 1103515245u + 12345u;
      c = kSymbols[seed >> 26];
    }
    return t;
  }();
  return text;
}

// A reply long enough to reach the page in parts, with characters of every UTF-8 length and
// texts JSON escapes.
const std::string& big_text() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < 3'000'000; ++i) t += "line " + std::to_string(i) + " \"q\" \u00e9\u2028\\ \U0001F600 ";
    return t;
  }();
  return text;
}

// The core's side: answers from threads of its own, counts what is still held, keeps the report.
class Core {
 public:
  bool handle(InvokeCall call) {
    const auto& args = call.args;
    if (call.command == "answer_after" || call.command == "fail_after" || call.command == "drop") {
      bool held = args.value("held", false);
      if (held) ++held_;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, call = std::move(call), held]() mutable {
        if (held) {
          std::unique_lock waiting(release_mutex_);
          released_.wait(waiting, [&] { return release_; });
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(call.args.value("ms", 0)));
        }
        if (call.command == "answer_after") call.resolver->resolve(call.args["value"].dump());
        if (call.command == "fail_after") call.resolver->reject(nlohmann::json(call.args["message"]).dump());
        // "drop": the last reference goes here, off the main thread.
        call.resolver.reset();
        if (held) --held_;
      });
      return true;
    }
    if (call.command == "long_answer") {
      call.resolver->keep_long_text();
      call.resolver->resolve(nlohmann::json({{"data", long_text()}, {"width", 1920}}).dump());
      return true;
    }
    if (call.command == "check_text") {
      const bool whole = args.value("text", "") == "data:x;base64," + long_text() && args.value("mode", "") == "coding";
      call.resolver->resolve(nlohmann::json({{"whole", whole}, {"size", args.value("text", "").size()}}).dump());
      return true;
    }
    if (call.command == "big_answer") {
      call.resolver->resolve(nlohmann::json({{"text", big_text()}}).dump());
      return true;
    }
    if (call.command == "big_failure") {
      call.resolver->reject(nlohmann::json(big_text()).dump());
      return true;
    }
    if (call.command == "check_big") {
      call.resolver->resolve(args.value("text", "") == big_text() ? "true" : "false");
      return true;
    }
    if (call.command == "capture_answer") {
      // Written as the capture command writes it, kept as the router keeps it.
      call.resolver->keep_long_text();
      call.resolver->resolve(R"({"data":")" + capture_text() +
                             R"(","width":3840,"height":2160,"method":"fullscreen"})");
      return true;
    }
    if (call.command == "check_capture") {
      const std::string& got = args.value("imageData", std::string());
      const std::string want = "data:image/png;base64," + capture_text();
      const bool same_to_the_last = got.size() == want.size() &&
                                    got.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
      call.resolver->resolve(nlohmann::json({{"whole", got == want},
                                             {"same_to_the_last", same_to_the_last},
                                             {"last", got.empty() ? std::string() : got.substr(got.size() - 1)},
                                             {"model", args.value("model", "")}})
                                 .dump());
      return true;
    }
    if (call.command == "release_held") {
      release_held();
      call.resolver->resolve("null");
      return true;
    }
    if (call.command == "held") {
      call.resolver->resolve(std::to_string(held_.load()));
      return true;
    }
    if (call.command == "report") {
      {
        std::lock_guard lock(mutex_);
        report_ = args;
        reported_ = true;
      }
      call.resolver->resolve("null");
      call.app->exit(0);
      return true;
    }
    return false;
  }

  // The page gives up within a wide time-out: a hang fails the test instead of stalling it.
  void watch(std::shared_ptr<AppHandle> app) {
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, app = std::move(app)] {
      std::unique_lock watching(watch_mutex_);
      if (!ended_.wait_for(watching, 240s, [&] { return stop_; })) app->exit(3);
    });
  }

  nlohmann::json finish() {
    release_held();
    {
      std::lock_guard lock(watch_mutex_);
      stop_ = true;
    }
    ended_.notify_all();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
    std::lock_guard lock(mutex_);
    return reported_ ? report_ : nlohmann::json();
  }

 private:
  void release_held() {
    {
      std::lock_guard lock(release_mutex_);
      release_ = true;
    }
    released_.notify_all();
  }

  std::atomic<int> held_{0};
  std::mutex release_mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  nlohmann::json report_;
  bool reported_ = false;
  std::mutex watch_mutex_;
  std::condition_variable ended_;
  bool stop_ = false;
};

struct Outcome {
  int exit_code = -1;
  nlohmann::json report;
};

// One program run for all the tests below: the page's scenario takes about fifteen seconds.
const Outcome& outcome() {
  static const Outcome result = [] {
    static const std::string table = front_end();
    auto core = std::make_shared<Core>();
    AppBuilder builder;
    builder.invoke_handler([core](InvokeCall call) { return core->handle(std::move(call)); });
    builder.setup([core](const std::shared_ptr<AppHandle>& app) -> Result<void> {
      core->watch(app);
      return {};
    });
    AppContext context;
    context.config.identifier = "app.tindrel.bridge-test";
    context.config.product_name = "Bridge test";
    context.config.version = "1.0.0";
    context.config.content_security_policy = "default-src 'self'; script-src 'self'";
    WindowDefinition window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Bridge test";
    window.visible = false;
    context.config.windows.push_back(window);
    context.web_table = {reinterpret_cast<const std::byte*>(table.data()), table.size()};
    Outcome out;
    auto code = run(std::move(builder), std::move(context), RunOptions{});
    out.exit_code = code ? *code : -2;
    out.report = core->finish();
    return out;
  }();
  return result;
}

const nlohmann::json& report() {
  const auto& o = outcome();
  EXPECT_EQ(o.exit_code, 0) << "the page did not report in time: " << o.report.dump();
  EXPECT_FALSE(o.report.contains("failed")) << o.report.dump();
  return o.report;
}

TEST(BridgeReplies, ALateAnswerArrivesWholeAfterThePageChurnedItsHeap) {
  const auto& r = report();
  EXPECT_EQ(r["late"],
            nlohmann::json({{"ok", true}, {"value", {{"late", true}, {"text", "l\u00e4te \u2028 \"quoted\""}}}}));
  EXPECT_EQ(r["between"], nlohmann::json({{"ok", true}, {"value", "between"}}));
}

TEST(BridgeReplies, RepliesOfMegabytesArriveWhole) {
  const auto& r = report();
  EXPECT_EQ(r["big"], nlohmann::json({{"ok", true}, {"value", true}}));
  EXPECT_EQ(r["bigFailure"], nlohmann::json({{"ok", true}, {"value", true}}));
}

TEST(BridgeReplies, HundredsAtOnceEachGetTheirOwnAnswer) {
  const auto& many = report()["many"];
  ASSERT_EQ(many.size(), 300u);
  for (int i = 0; i < 300; ++i) {
    auto want = i % 10 == 9 ? nlohmann::json({{"ok", false}, {"error", "failed " + std::to_string(i)}})
                            : nlohmann::json({{"ok", true}, {"value", i}});
    EXPECT_EQ(many[i], want) << i;
  }
}

TEST(BridgeReplies, ACallDroppedOnAWorkerIsRejected) {
  EXPECT_EQ(report()["dropped"], nlohmann::json({{"ok", false}, {"error", "the command ended without an answer"}}));
}

TEST(BridgeReplies, ALongAnswerSentBackReachesTheCoreWhole) {
  const auto& kept = report()["keptBack"];
  const auto size = ("data:x;base64," + long_text()).size();
  EXPECT_EQ(kept, nlohmann::json::array({{{"ok", true}, {"value", {{"whole", true}, {"size", size}}}},
                                         {{"ok", true}, {"value", {{"whole", true}, {"size", size}}}},
                                         {{"ok", true}, {"value", {{"whole", false}, {"size", size}}}}}));
}

TEST(BridgeReplies, AScreenshotsMegabytesCrossBothWaysByteForByte) {
  const std::string last = capture_text().substr(capture_text().size() - 1);
  EXPECT_EQ(
      report()["captureBack"],
      nlohmann::json::array(
          {{{"ok", true}, {"value", {{"whole", true}, {"same_to_the_last", true}, {"last", last}, {"model", "m"}}}},
           {{"ok", true}, {"value", {{"whole", false}, {"same_to_the_last", true}, {"last", "!"}, {"model", "m"}}}}}));
}

TEST(BridgeReplies, AScreenshotsReplyReadsAsItsJsonWould) {
  EXPECT_EQ(report()["captureValue"], nlohmann::json({{"keys", {"data", "width", "height", "method"}},
                                                      {"width", 3840},
                                                      {"height", 2160},
                                                      {"method", "fullscreen"},
                                                      {"length", capture_text().size()}}));
}

TEST(BridgeReplies, AnswersForAReloadedPageGoNowhereAndTheNewPageIsAnswered) {
  const auto& r = report();
  EXPECT_EQ(r["inFlightAtReload"], 5);
  EXPECT_EQ(r["afterReload"],
            nlohmann::json::parse(
                R"([{"ok":true,"value":"again 0"},{"ok":true,"value":"again 1"},{"ok":true,"value":"again 2"}])"));
}

}  // namespace
}  // namespace tindrel::desktop
