// Every reader of JSON text refuses arrays and objects nested 128 levels deep (the outermost
// counted), at once and naming where, however deep the text goes on: a hostile provider or file
// must not make reading cost more than the text's size.
#include <functional>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/value_text.hpp"
#include "credentials/credentials_file.hpp"
#include "desktop/bridge_protocol.hpp"
#include "providers/anthropic/wire.hpp"
#include "settings/document.hpp"
#include "settings/json_form.hpp"
#include "support/temp_dir.hpp"
#include "tdrl_openai_client/wire.hpp"

namespace tindrel {
namespace {

// The error, or none when the text was read.
using ReadOutcome = std::optional<std::string>;

template <class Result>
ReadOutcome outcome(const Result& r) {
  if (r) return std::nullopt;
  return r.error();
}

struct Reader {
  const char* name;
  // Completes a valid document after a first member `"extra":<nested>`.
  std::string rest;
  std::function<ReadOutcome(const std::string& text)> read;
};

// The credentials file proper: a saved file with the nesting put in front of its members.
ReadOutcome read_credentials_file(const std::string& text) {
  testing::TempDir tmp;
  const auto dir = tmp.path() / "cfg";
  if (auto saved = credentials::save_stored_credentials(dir, {"sk-1", std::nullopt}); !saved) return saved.error();
  const auto file = dir / credentials::kCredentialsFileName;
  std::string saved_text = testing::slurp(file);
  // `text` is {"extra":<nested>,"z":0}: keep its nesting, then the saved members.
  testing::spit(file, text.substr(0, text.rfind(R"(,"z")")) + "," + saved_text.substr(1));
  auto loaded = credentials::load_stored_credentials(dir);
  if (loaded && loaded->openai_api_key != "sk-1") return std::string("read a different record");
  return outcome(loaded);
}

// `{...}` without its braces.
std::string members_of(const std::string& object) { return object.substr(1, object.size() - 2); }

const Reader kReaders[] = {
    {"openai_whole",
     R"("id":"c","object":"chat.completion","created":1,"model":"m","choices":[],)"
     R"("usage":{"prompt_tokens":1,"completion_tokens":1,"total_tokens":2})",
     [](const std::string& t) { return outcome(tdrl_openai_client::read_response(t)); }},
    {"openai_streamed", R"("id":"c","object":"chat.completion.chunk","created":1,"model":"m","choices":[])",
     [](const std::string& t) { return outcome(tdrl_openai_client::read_stream_chunk(t)); }},
    {"claude_whole",
     R"("id":"m","role":"assistant","content":[],"model":"x","usage":{"input_tokens":1,"output_tokens":1})",
     [](const std::string& t) { return outcome(core::json::read_text<providers::anthropic::MessagesResponse>(t)); }},
    {"claude_streamed", R"("index":0,"delta":{"type":"text_delta","text":"a"})",
     [](const std::string& t) {
       return outcome(core::json::read_text<providers::anthropic::SseContentBlockDelta>(t));
     }},
    {"settings_file", members_of(settings::write_compact(settings::default_settings())),
     [](const std::string& t) { return outcome(settings::decode_settings_text(t)); }},
    {"stored_credentials", R"("z":0)",
     [](const std::string& t) { return outcome(credentials::parse_stored_credentials(t)); }},
    {"credentials_file", R"("z":0)", read_credentials_file},
    {"bridge_call", R"("token":"t","cmd":"quit_app")",
     [](const std::string& t) { return outcome(desktop::parse_bridge_call(t, "t")); }},
    {"configuration_value", R"("z":0)",
     [](const std::string& t) { return outcome(core::json::parse_ordered_value(t)); }},
};

struct Depth {
  std::size_t levels;
  bool refused;
};

class Nesting : public ::testing::TestWithParam<std::tuple<Reader, Depth>> {};

TEST_P(Nesting, RefusedFrom128LevelsNamingWhere) {
  const auto& [reader, depth] = GetParam();
  // The outer object is the first level; the array under "extra" holds the others.
  const std::string text = R"({"extra":)" + std::string(depth.levels - 1, '[') + std::string(depth.levels - 1, ']') +
                           "," + reader.rest + "}";
  const ReadOutcome got = reader.read(text);
  if (!depth.refused) {
    EXPECT_FALSE(got.has_value()) << *got;
    return;
  }
  ASSERT_TRUE(got.has_value());
  // The 128th level opens at byte 9 + 126 of the only line.
  EXPECT_THAT(*got, ::testing::HasSubstr("recursion limit exceeded at line 1 column 136"));
}

std::string case_name(const ::testing::TestParamInfo<Nesting::ParamType>& param) {
  return fmt::format("{}_{}", std::get<0>(param.param).name, std::get<1>(param.param).levels);
}

INSTANTIATE_TEST_SUITE_P(Readers, Nesting,
                         ::testing::Combine(::testing::ValuesIn(kReaders),
                                            ::testing::Values(Depth{127, false}, Depth{128, true}, Depth{129, true},
                                                              Depth{10'000, true}, Depth{1'000'000, true})),
                         case_name);

}  // namespace
}  // namespace tindrel
