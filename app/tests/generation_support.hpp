#pragma once
// Shared set-up of the generation tests: both provider bases on a loopback fake, keys from the
// environment (no keyring, a throw-away config folder), and a clock the tests move by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_provider.hpp"
#include "generation/generation_rate_limit.hpp"
#include "providers/public_bases.hpp"
#include "support/fake_app.hpp"
#include "support/provider_streams.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::generation::test {

using fake_provider::FakeProvider;
using fake_provider::Reply;

inline constexpr const char* kCodingAnswer =
    R"j({"code":"def f(x):\n    return x","complexity":{"time":"O(1)","time_explanation":"one step",)j"
    R"j("space":"O(1)","space_explanation":"nothing kept"},"edge_cases":["empty"],"assumptions":[],)j"
    R"j("explanation":["returns x"]})j";

inline constexpr const char* kDesignAnswer =
    R"j({"id":"url-short","title":"URL shortener","problem_statement":"Shorten links",)j"
    R"j("functional_requirements":["shorten"],"data_model":"links(id, url)","api_design":"POST /links",)j"
    R"j("high_level_diagram":"graph TD; A-->B","detailed_diagram":"graph TD; A-->C",)j"
    R"j("deep_dives":[{"title":"ids","bottleneck":"collisions","chosen":"base62","residual_risk":"none"}]})j";

// Cuts a text into pieces of at most `size` bytes, as a provider would stream it.
inline std::vector<std::string> pieces_of(const std::string& text, std::size_t size) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size(); i += size) out.push_back(text.substr(i, size));
  return out;
}

using tindrel::testing::claude_error_event;
using tindrel::testing::claude_stream;

// Without the role chunk: the test's pieces are exactly the chunk events expected.
inline std::string openai_stream(const std::vector<std::string>& pieces) {
  return tindrel::testing::openai_stream(pieces, /*role_chunk=*/false);
}

// A stream cut before its block and message stops.
inline std::string claude_stream_without_stop(const std::vector<std::string>& pieces) {
  auto s = claude_stream(pieces);
  return s.substr(0, s.find("event: content_block_stop"));
}

class GenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    providers::point_public_bases_at({fake.base_url() + "/v1", fake.base_url() + "/v1", fake.base_url()});
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::setenv("ANTHROPIC_API_KEY", "sk-ant-test", 1);
    ::setenv("OPENAI_API_KEY", "sk-test", 1);
    // Every test starts well past the previous test's accepted request.
    now() += std::chrono::seconds(60);
    generation_rate_limit().set_clock([] { return now(); });
  }
  void TearDown() override {
    ::unsetenv("ANTHROPIC_API_KEY");
    ::unsetenv("OPENAI_API_KEY");
  }

  static std::chrono::steady_clock::time_point& now() {
    static std::chrono::steady_clock::time_point t{};
    return t;
  }

  std::vector<std::string> chunks(const std::string& event) {
    std::lock_guard lock(app.mutex);
    std::vector<std::string> out;
    for (const auto& [name, payload] : app.events) {
      if (name == event) out.push_back(payload.at("content").get<std::string>());
    }
    return out;
  }
  std::vector<std::string> event_names() {
    std::lock_guard lock(app.mutex);
    std::vector<std::string> out;
    for (const auto& e : app.events) out.push_back(e.first);
    return out;
  }
  nlohmann::json request_body(const std::string& path, std::size_t n = 0) {
    return nlohmann::json::parse(fake.requests_to(path).at(n).body);
  }

  tindrel::testing::TempDir home;
  FakeProvider fake;
  tindrel::testing::FakeApp app;
};

}  // namespace tindrel::generation::test
