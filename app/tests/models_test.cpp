/*
 * Checks the model catalogue from YAML text to command reply. Texts are parsed into a
 * ModelsConfig, validated, looked up on disk, replaced by the embedded copy when loading fails,
 * then queried directly and through the command router. Tests of real content share one parsed
 * copy of the embedded text, while the others build small catalogues from a common template and
 * write them below a temporary folder where a file is needed. Parsing and validation are kept
 * apart: the reading tests accept texts that loading refuses. One test borrows a process-wide
 * logger and has to put it back before its checks.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "app_shell/router.hpp"
#include "core/embedded_resources.hpp"
#include "core/log.hpp"
#include "models/catalogue.hpp"
#include "models/commands.hpp"
#include "models/config.hpp"
#include "models/provider.hpp"
#include "models/queries.hpp"
#include "models/validation.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::models {
namespace {

namespace fs = std::filesystem;

// Parsed on the first call and shared by the tests after it, so nothing may depend on which test
// calls first. If the embedded text did not parse, the failure is recorded in that first test
// only, and later ones see an empty catalogue.
const ModelsConfig& builtin() {
  static const ModelsConfig config = [] {
    auto parsed = parse_models_config(builtin_models_yaml());
    // The streamed error() is evaluated only when the check fails, so it is not read from a result
    // that holds a value.
    EXPECT_TRUE(parsed.has_value()) << parsed.error();
    return parsed.value_or(ModelsConfig{});
  }();
  return config;
}

// Two entries on two providers, each default naming the first.
std::string catalogue(std::string_view models, std::string_view extra_defaults = "") {
  return fmt::format(
      "schema_version: 1\n"
      "defaults:\n"
      "  coding_mode: {{primary: a, fallback: b}}\n"
      "  system_design_mode: {{primary: a, fallback: b}}\n"
      "{}"
      "models:\n{}",
      extra_defaults, models);
}

// Passes validation as it stands: the primary `a` exists, and its fallback `b` has another
// provider. Entry `b` leaves its fallback out, which is allowed.
constexpr std::string_view kTwoModels =
    "  - {id: a, provider: openai, fallback: b, display_name: A, description: d}\n"
    "  - {id: b, provider: anthropic, display_name: B, description: d}\n";

using testing::slurp;

// Writes a file below the folder, creating its parents.
fs::path write(const testing::TempDir& dir, const fs::path& relative, std::string_view text) {
  // `relative` has to be a relative path: joining an absolute one would drop the temporary folder
  // and write outside it.
  const fs::path p = dir.path() / relative;
  fs::create_directories(p.parent_path());
  testing::spit(p, std::string(text));
  return p;
}

// ---- the built-in copy ----

TEST(Providers, OfModelIds) {
  // What decides is the prefix `claude-`, hyphen and lower case included. So `claude` and
  // `Claude-3` fall to OpenAI, as does any other id here, even the empty one. The first element
  // spells out its pair type so that the braced ones after it can convert to it.
  for (auto [id, provider] : {std::pair{"claude-3-haiku-20240307", Provider::Claude},
                              {"claude-", Provider::Claude},
                              {"claude-sonnet-4-5", Provider::Claude},
                              {"claude", Provider::OpenAI},
                              {"Claude-3", Provider::OpenAI},
                              {"gpt-4o", Provider::OpenAI},
                              {"gpt-5", Provider::OpenAI},
                              {"", Provider::OpenAI}})
    EXPECT_EQ(provider_of(id), provider) << id;
  // This name is `claude`, while catalogue entries for the same models carry the provider text
  // `anthropic`. The two sets of names must not be compared with each other.
  EXPECT_EQ(provider_name(provider_of("claude-sonnet-4-5")), "claude");
  EXPECT_EQ(provider_name(provider_of("claude")), "openai");
}

// Reads the file from the source tree at run time, so the test needs that tree in place. Equality
// alone would still hold if both copies had lost their carriage returns, which is why the line
// endings are checked separately.
TEST(BuiltinCatalogue, IsTheRepositoryFileByteForByte) {
  const std::string_view text = builtin_models_yaml();
  EXPECT_EQ(text, slurp(fs::path(TINDREL_SOURCE_DIR) / "app/models.yaml"));
  EXPECT_TRUE(text.starts_with("# LLM Models Configuration for Tindrel\r\n# ===="));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      // The test `i > 0` keeps a newline in the very first byte from reading before the text. The
      // assertion stops at the first bare LF instead of reporting one failure for each line.
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    }
  }
  EXPECT_TRUE(text.ends_with("\r\n"));
}

TEST(BuiltinCatalogue, ReadsAndValidates) {
  const ModelsConfig& c = builtin();
  // Validation returns a list of messages, and an empty list means the catalogue is valid.
  EXPECT_TRUE(validate_models_config(c).empty());
  EXPECT_EQ(c.schema_version, 1u);
  EXPECT_EQ(c.defaults.coding_mode.primary, "gpt-5.4");
  EXPECT_EQ(c.defaults.coding_mode.fallback, "claude-sonnet-4-5");
  EXPECT_EQ(c.defaults.system_design_mode.fallback, "claude-opus-4-6");
  // Has to stop the test on failure, because the next lines dereference both optionals.
  ASSERT_TRUE(c.defaults.coding_extraction && c.defaults.design_extraction);
  EXPECT_EQ(c.defaults.coding_extraction->primary, "claude-haiku-4-5");
  EXPECT_EQ(c.defaults.design_extraction->fallback, "claude-sonnet-4-5");
  EXPECT_FALSE(c.defaults.extraction.has_value());

  // Expected values of one entry. `caps` is filled by position and its members are all flags, so a
  // changed field order would still compile but give the rows another meaning.
  struct Row {
    const char* id;
    const char* fallback;
    std::uint32_t max_tokens;
    ModelCapabilities caps;
    const char* tier;
    const char* tags;
  };
  // In catalogue order, since entries are compared by index. A `\U` escape takes exactly eight hex
  // digits, so `\U0001F3AF9` is one emoji followed by the digit 9. Adjacent literals are joined,
  // which puts the second digit straight after the second emoji.
  const std::array<Row, 6> rows{{
      {"gpt-5.4",
       "claude-opus-4-6",
       32123,
       {true, true, true, false},
       "premium",
       "\U0001F3AF9 \u00B7 \U0001F680"
       "7"},
      {"gpt-5.2",
       "claude-sonnet-4-5",
       32123,
       {true, true, true, false},
       "standard",
       "\U0001F3AF7 \u00B7 \U0001F680"
       "7"},
      {"gpt-4.1-nano",
       "claude-haiku-4-5",
       16000,
       {true, false, false, true},
       "economy",
       "\U0001F3AF3 \u00B7 \U0001F680"
       "9"},
      {"claude-opus-4-6",
       "gpt-5.4",
       32123,
       {true, true, true, false},
       "premium",
       "\U0001F3AF9 \u00B7 \U0001F680"
       "4"},
      {"claude-sonnet-4-5",
       "gpt-5.4",
       32123,
       {true, true, true, false},
       "standard",
       "\U0001F3AF7 \u00B7 \U0001F680"
       "5"},
      {"claude-haiku-4-5",
       "gpt-5.4",
       16000,
       {true, false, false, true},
       "economy",
       "\U0001F3AF5 \u00B7 \U0001F680"
       "8"},
  }};
  // Guards the indexing below, where one index is used for both lists.
  ASSERT_EQ(c.models.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& m = c.models[i];
    const auto& r = rows[i];
    EXPECT_EQ(m.id, r.id);
    EXPECT_EQ(m.provider, m.id.starts_with("claude-") ? "anthropic" : "openai");
    EXPECT_EQ(m.fallback, r.fallback) << r.id;
    EXPECT_EQ(m.max_tokens, r.max_tokens) << r.id;
    EXPECT_EQ(m.tags, r.tags) << r.id;
    EXPECT_EQ(m.tier, r.tier) << r.id;
    EXPECT_EQ(m.capabilities.vision, r.caps.vision) << r.id;
    EXPECT_EQ(m.capabilities.coding, r.caps.coding) << r.id;
    EXPECT_EQ(m.capabilities.system_design, r.caps.system_design) << r.id;
    EXPECT_EQ(m.capabilities.fast, r.caps.fast) << r.id;
  }
}

// Compared as text, so key order, spacing and unescaped emoji all count. The reply carries neither
// fallback, tier, max_tokens nor capabilities, and both the entries and `valid_model_ids` follow
// catalogue order.
TEST(BuiltinCatalogue, GetModelsConfigRepliesTheExactRecord) {
  auto reply = get_models_config(builtin());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(
      *reply,
      R"({"models":[)"
      R"({"id":"gpt-5.4","provider":"openai","display_name":"GPT-5.4","description":"Highest quality, fast streaming","tags":"🎯9 · 🚀7","icons":["target","code","building"]},)"
      R"({"id":"gpt-5.2","provider":"openai","display_name":"GPT-5.2","description":"Balanced quality and speed","tags":"🎯7 · 🚀7","icons":["code","building"]},)"
      R"({"id":"gpt-4.1-nano","provider":"openai","display_name":"GPT-4.1 Nano","description":"Fastest model. Simple tasks only","tags":"🎯3 · 🚀9","icons":["rocket"]},)"
      R"({"id":"claude-opus-4-6","provider":"anthropic","display_name":"Opus 4.6","description":"Highest intelligence for hardest problems","tags":"🎯9 · 🚀4","icons":["target","code","building"]},)"
      R"({"id":"claude-sonnet-4-5","provider":"anthropic","display_name":"Sonnet 4.5","description":"Strong all-around coding and design","tags":"🎯7 · 🚀5","icons":["target","code","building"]},)"
      R"({"id":"claude-haiku-4-5","provider":"anthropic","display_name":"Haiku 4.5","description":"Fast and affordable, good for simple tasks","tags":"🎯5 · 🚀8","icons":["rocket"]}],)"
      R"("default_model":"gpt-5.4",)"
      R"("valid_model_ids":["gpt-5.4","gpt-5.2","gpt-4.1-nano","claude-opus-4-6","claude-sonnet-4-5","claude-haiku-4-5"]})");
}

// Both keys stay in the record when the entry omits them, but in different forms: `tags` becomes
// null and `icons` an empty array.
TEST(BuiltinCatalogue, EntryWithoutTagsOrIconsIsListedWithNullAndEmptyArray) {
  auto c = parse_models_config(catalogue(kTwoModels));
  ASSERT_TRUE(c.has_value()) << c.error();
  auto reply = get_models_config(*c);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply,
            R"({"models":[{"id":"a","provider":"openai","display_name":"A","description":"d","tags":null,"icons":[]},)"
            R"({"id":"b","provider":"anthropic","display_name":"B","description":"d","tags":null,"icons":[]}],)"
            R"("default_model":"a","valid_model_ids":["a","b"]})");
}

// ---- reading ----

struct ReadableCase {
  const char* name;
  std::string text;
  // Called only after the text has parsed, so it may use the configuration without checking for an
  // error.
  std::function<void(const ModelsConfig&)> check;
};

TEST(CatalogueReading, ValuesThatRead) {
  // Returns a reference into the configuration, not a copy. With `at`, an empty list throws and
  // fails the test instead of reading out of bounds. The checks below capture this lambda by
  // reference, so it must outlive `cases`.
  auto first = [](const ModelsConfig& c) -> const ModelDefinition& { return c.models.at(0); };
  // These texts go through parsing only. Many would fail validation: version 2 with no models
  // reads here, yet loading refuses it further down.
  const std::vector<ReadableCase> cases{
      {"fallback null forms",
       catalogue("  - {id: a, provider: p, fallback: ~, display_name: A, description: d}\n"
                 "  - {id: b, provider: p, fallback: null, display_name: B, description: d}\n"
                 "  - id: c\n    provider: p\n    fallback:\n    display_name: C\n    description: d\n"),
       [](const ModelsConfig& c) {
         // Covers three spellings of null: `~`, `null` and a key with nothing after it.
         for (const auto& m : c.models) EXPECT_FALSE(m.fallback.has_value()) << m.id;
       }},
      {"defaults of an entry", catalogue("  - {id: a, provider: p, display_name: A, description: d}\n"),
       [&](const ModelsConfig& c) {
         const auto& m = first(c);
         // Values for keys that are left out altogether. A key that is present but empty can read
         // differently, as the next case shows.
         EXPECT_EQ(m.max_tokens, 32123u);
         EXPECT_EQ(m.tier, "standard");
         EXPECT_TRUE(m.icons.empty());
         EXPECT_FALSE(m.tags.has_value());
         EXPECT_FALSE(m.capabilities.vision || m.capabilities.coding || m.capabilities.system_design ||
                      m.capabilities.fast);
       }},
      {"empty values",
       catalogue("  - id: a\n    provider: p\n    display_name: A\n    description: d\n"
                 "    capabilities:\n    icons:\n    tier:\n"),
       [&](const ModelsConfig& c) {
         const auto& m = first(c);
         // An empty `tier:` gives the empty text and not `standard`, which applies only when the
         // key is absent. Empty `icons:` and `capabilities:` do read the same as absent ones.
         EXPECT_EQ(m.tier, "");
         EXPECT_TRUE(m.icons.empty());
         EXPECT_FALSE(m.capabilities.vision || m.capabilities.coding || m.capabilities.system_design ||
                      m.capabilities.fast);
       }},
      {"one capability",
       catalogue("  - {id: a, provider: p, display_name: A, description: d, capabilities: {coding: true}}\n"),
       [&](const ModelsConfig& c) {
         const auto& caps = first(c).capabilities;
         EXPECT_TRUE(caps.coding);
         EXPECT_FALSE(caps.vision || caps.system_design || caps.fast);
       }},
      {"texts as written",
       catalogue("  - {id: 123, provider: true, display_name: ' A ', description: \"\", tags: 'x y'}\n"),
       [&](const ModelsConfig& c) {
         // Text fields take plain scalars as they are spelled, so 123 and true are not turned into
         // a number or a flag. Quoted spaces are kept, and an empty description is accepted.
         const auto& m = first(c);
         EXPECT_EQ(m.id, "123");
         EXPECT_EQ(m.provider, "true");
         EXPECT_EQ(m.display_name, " A ");
         EXPECT_EQ(m.description, "");
         EXPECT_EQ(m.tags, "x y");
       }},
      {"quoted null is a text",
       catalogue("  - {id: a, provider: p, fallback: 'null', display_name: A, description: d}\n"),
       [&](const ModelsConfig& c) { EXPECT_EQ(first(c).fallback, "null"); }},
      {"largest max_tokens and zero",
       catalogue("  - {id: a, provider: p, max_tokens: 4294967295, display_name: A, description: d}\n"
                 "  - {id: b, provider: p, max_tokens: 0, display_name: B, description: d}\n"),
       [](const ModelsConfig& c) {
         // 4294967295 is the largest 32-bit unsigned value; 4294967296 is among the refused texts
         // below. Zero is read as given and not replaced by the default of 32123.
         EXPECT_EQ(c.models[0].max_tokens, 4294967295u);
         EXPECT_EQ(c.models[1].max_tokens, 0u);
       }},
      {"unknown keys at every level",
       "extra: [1, {x: y}]\nschema_version: 1\ndefaults:\n  coding_mode: {primary: a, fallback: b, note: n}\n"
       "  system_design_mode: {primary: a, fallback: b}\n  future: {primary: z}\n"
       "models:\n  - {id: a, provider: p, display_name: A, description: d, ID: x, colour: red,"
       " capabilities: {vision: true, smell: true}}\n",
       [&](const ModelsConfig& c) { EXPECT_TRUE(first(c).capabilities.vision); }},
      {"optional pairs present, null and empty",
       catalogue(kTwoModels, "  coding_extraction: {primary: x, fallback: y}\n  design_extraction: ~\n  extraction:\n"),
       [](const ModelsConfig& c) {
         ASSERT_TRUE(c.defaults.coding_extraction.has_value());
         EXPECT_EQ(c.defaults.coding_extraction->primary, "x");
         // `~` and an empty value both leave an optional pair unset. The required pairs have no
         // such freedom: leaving out `coding_mode` is an error.
         EXPECT_FALSE(c.defaults.design_extraction.has_value());
         EXPECT_FALSE(c.defaults.extraction.has_value());
       }},
      {"empty models and another version",
       "schema_version: 2\ndefaults:\n  coding_mode: {primary: a, fallback: b}\n"
       "  system_design_mode: {primary: a, fallback: b}\nmodels: []\n",
       [](const ModelsConfig& c) {
         EXPECT_EQ(c.schema_version, 2u);
         EXPECT_TRUE(c.models.empty());
       }},
      {"entries keep text order",
       catalogue("  - {id: z, provider: p, display_name: Z, description: d}\n"
                 "  - {id: a, provider: p, display_name: A, description: d}\n"),
       [](const ModelsConfig& c) { EXPECT_EQ(c.models[0].id, "z"); }},
  };
  for (const auto& c : cases) {
    // Names the case in failures raised inside its check, which otherwise would show only the line
    // in the shared lambda.
    SCOPED_TRACE(c.name);
    auto parsed = parse_models_config(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    c.check(*parsed);
  }
}

TEST(CatalogueReading, TextsThatAreRefused) {
  struct Case {
    std::string text;
    const char* contains;
  };
  const std::string entry_head = "  - id: a\n    provider: p\n    display_name: A\n    description: d\n";
  // Some texts have several faults, and the expected message fixes which one is reported.
  // `schema_version: -1` alone also lacks `defaults` and `models`, but the bad value is named; a
  // repeated `schema_version` likewise comes before the missing fields. An empty `defaults:` or an
  // empty list entry counts as a mapping without fields, so the message names its first missing
  // field. `yes` is not accepted as a flag.
  const std::vector<Case> cases{
      {"", "missing field `schema_version`"},
      {"# nothing but a comment\r\n", "missing field `schema_version`"},
      {catalogue(kTwoModels) + "---\n", "more than one document"},
      {"schema_version: 1\nmodels: []\n", "missing field `defaults`"},
      {"schema_version: 1\ndefaults:\nmodels: []\n", "defaults: missing field `coding_mode`"},
      {"schema_version: 1\ndefaults:\n  system_design_mode: {primary: a, fallback: b}\nmodels: []\n",
       "defaults: missing field `coding_mode`"},
      {"schema_version: 1\ndefaults:\n  coding_mode: {primary: a}\n  system_design_mode: {primary: a, fallback: b}\nmodels: []\n",
       "defaults.coding_mode: missing field `fallback`"},
      {catalogue("  - {ID: a, provider: p, display_name: A, description: d}\n"), "models[0]: missing field `id`"},
      {catalogue("  -\n"), "models[0]: missing field `id`"},
      {catalogue("  - {provider: p, display_name: A, description: d}\n"), "missing field `id`"},
      {catalogue(entry_head + "    id: a\n"), "models[0]: duplicate field `id` at line 10 column 5"},
      {"schema_version: 1\nschema_version: 1\n", "duplicate field `schema_version`"},
      {catalogue(entry_head + "    max_tokens: -1\n"),
       "models[0].max_tokens: invalid value: integer `-1`, expected u32"},
      {catalogue(entry_head + "    max_tokens: 4294967296\n"), "invalid value: integer `4294967296`, expected u32"},
      {catalogue(entry_head + "    max_tokens:\n"), "models[0].max_tokens: invalid type: unit value, expected u32"},
      {catalogue(entry_head + "    max_tokens: lots\n"), "invalid type: string \"lots\", expected u32"},
      {"schema_version: -1\n", "schema_version: invalid value: integer `-1`"},
      {catalogue(entry_head + "    tags: [a, b]\n"), "models[0].tags: invalid type: sequence, expected a string"},
      {catalogue(entry_head + "    icons: rocket\n"),
       "models[0].icons: invalid type: string \"rocket\", expected a sequence"},
      {catalogue(entry_head + "    capabilities: all\n"), "expected struct ModelCapabilities"},
      {catalogue(entry_head + "    capabilities: {vision: yes}\n"), "models[0].capabilities.vision: invalid type"},
      {catalogue("  - just text\n"), "models[0]: invalid type: string \"just text\", expected struct ModelDefinition"},
      {catalogue("  {id: a}\n"), "models: invalid type: map, expected a sequence"},
      {"schema_version: 1\ndefaults: [1]\nmodels: []\n", "expected struct SmartDefaults"},
      {"schema_version: 1\ndefaults:\n  coding_mode: a\n", "expected struct DefaultPair"},
      {"- 1\n", "expected struct ModelsConfig"},
      {"schema_version: 1\n  bad indent: x\n", "line 2"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_models_config(c.text);
    // Stops the test if the text was accepted, since error() may not be read from a result that
    // holds a value.
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_NE(parsed.error().find(c.contains), std::string::npos) << c.text << "\n -> " << parsed.error();
  }
}

// ---- loading and validation ----

TEST(CatalogueLoading, ValidationMessagesAreJoinedInRuleOrder) {
  struct Case {
    std::string text;
    const char* message;
  };
  const std::vector<Case> cases{
      {"schema_version: 2\ndefaults:\n  coding_mode: {primary: a, fallback: b}\n"
       "  system_design_mode: {primary: c, fallback: b}\nmodels: []\n",
       "Unsupported schema version 2. Expected version 1.; No models defined in models.yaml; "
       "Default coding mode primary model 'a' not found in models list; "
       "Default system design mode primary model 'c' not found in models list"},
      {catalogue("  - {id: a, provider: openai, fallback: a, display_name: A, description: d}\n"),
       "Model 'a' has fallback 'a' from the same provider 'openai' (must be cross-provider)"},
      {catalogue("  - {id: a, provider: openai, fallback: b, display_name: A, description: d}\n"
                 "  - {id: b, provider: openai, fallback: a, display_name: B, description: d}\n"),
       "Model 'a' has fallback 'b' from the same provider 'openai' (must be cross-provider); "
       "Model 'b' has fallback 'a' from the same provider 'openai' (must be cross-provider)"},
      {catalogue("  - {id: a, provider: openai, fallback: gone, display_name: A, description: d}\n"),
       "Model 'a' has fallback 'gone' which is not in the models list"},
      {catalogue("  - {id: a, provider: openai, fallback: 'null', display_name: A, description: d}\n"),
       "Model 'a' has fallback 'null' which is not in the models list"},
      {catalogue("  - {id: a, provider: openai, fallback: B, display_name: A, description: d}\n"
                 "  - {id: b, provider: anthropic, display_name: B, description: d}\n"),
       "Model 'a' has fallback 'B' which is not in the models list"},
      {catalogue(std::string(kTwoModels) + "  - {id: a, provider: anthropic, display_name: A, description: d}\n" +
                 "  - {id: a, provider: openai, display_name: A, description: d}\n"),
       "Duplicate model ID: a; Duplicate model ID: a"},
      // Where an id repeats, the provider of its last entry counts.
      {catalogue("  - {id: a, provider: openai, display_name: A, description: d}\n"
                 "  - {id: b, provider: anthropic, fallback: a, display_name: B, description: d}\n"
                 "  - {id: a, provider: anthropic, display_name: A, description: d}\n"),
       "Duplicate model ID: a; Model 'b' has fallback 'a' from the same provider 'anthropic' (must be cross-provider)"},
      {"schema_version: 1\ndefaults:\n  coding_mode: {primary: x, fallback: nothing}\n"
       "  system_design_mode: {primary: y, fallback: nothing}\n  extraction: {primary: none, fallback: none}\n"
       "models:\n  - {id: a, provider: p, display_name: A, description: d}\n",
       "Default coding mode primary model 'x' not found in models list; "
       "Default system design mode primary model 'y' not found in models list"},
      {catalogue(kTwoModels).replace(0, 17, "schema_version: 1\nschema_version: 1\n"),
       "Failed to parse models.yaml: duplicate field `schema_version` at line 2 column 1"},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    // Each case goes through the same file name. A parse fault comes back with the prefix `Failed
    // to parse models.yaml: `, while validation messages come back bare.
    auto loaded = load_models_config_from(write(dir, "models.yaml", c.text));
    ASSERT_FALSE(loaded.has_value()) << c.text;
    EXPECT_EQ(loaded.error(), c.message);
  }
  // A valid text taken along the same path shows that the refusals above come from the contents
  // and not from the file handling.
  auto ok = load_models_config_from(write(dir, "models.yaml", catalogue(kTwoModels)));
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->models.size(), 2u);
}

TEST(CatalogueLoading, FileSearchOrder) {
  testing::TempDir dir;
  const fs::path exe = dir.path() / "bin" / "tindrel_app";
  const fs::path package = dir.path() / "package";
  // Only the folder of the executable is created, not the executable itself. The folder must exist
  // for `bin/../Resources` to resolve, because the system walks through `bin` to get there.
  fs::create_directories(exe.parent_path());

  // With no file anywhere, the package path is still returned as the last resort. The missing file
  // is reported only by the load that follows.
  EXPECT_EQ(find_models_yaml(exe, package), package / "models.yaml");
  EXPECT_EQ(find_models_yaml(std::nullopt, package), package / "models.yaml");
  auto missing = load_models_config_from(find_models_yaml(exe, package));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), fmt::format("models.yaml not found at {}. Please ensure the file exists.",
                                         (package / "models.yaml").string()));

  // The files are added from lower to higher precedence and the earlier one stays, so each step
  // shows the new place winning over the old. The content `x` is no catalogue, which shows that
  // the search goes by presence alone.
  write(dir, "Resources/models.yaml", "x");
  // Paths compare element by element, so the `..` is part of the expected result; a normalised
  // path would not be equal.
  EXPECT_EQ(find_models_yaml(exe, package), exe.parent_path() / "../Resources/models.yaml");
  write(dir, "bin/models.yaml", "x");
  EXPECT_EQ(find_models_yaml(exe, package), exe.parent_path() / "models.yaml");
}

TEST(CatalogueLoading, UnreadableFiles) {
  testing::TempDir dir;
  // A folder bearing the file's name exists, so it gets past the not-found message and fails at
  // the read instead.
  fs::create_directories(dir.path() / "folder" / "models.yaml");
  auto folder = load_models_config_from(dir.path() / "folder" / "models.yaml");
  ASSERT_FALSE(folder.has_value());
  EXPECT_TRUE(folder.error().starts_with("Failed to read models.yaml: ")) << folder.error();
  // The system's wording differs between platforms, so only the presence of some reason after the
  // prefix is required.
  EXPECT_GT(folder.error().size(), std::string_view("Failed to read models.yaml: ").size());

  // Three ways to break UTF-8: a byte that cannot occur in it, an overlong form of `/`, and an
  // encoded surrogate. The last two look well formed to a decoder that checks only lead and
  // continuation bytes.
  for (std::string_view bytes : {std::string_view("schema_version: 1\n\xff\n"), std::string_view("a: \xc0\xaf\n"),
                                 std::string_view("a: \xed\xa0\x80\n")}) {
    auto bad = load_models_config_from(write(dir, "models.yaml", bytes));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "Failed to read models.yaml: stream did not contain valid UTF-8");
  }
}

TEST(CatalogueLoading, FailureIsLoggedAndTheBuiltinCopyServed) {
  auto& logger = core::log::target("tindrel_app_lib::models");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  // Level, logger name and message only; a timestamp would make the exact comparison below
  // impossible.
  sink->set_pattern("%l|%n|%v");
  // `auto` makes a copy here. A reference would follow the assignment below, and the original
  // sinks would be lost.
  const auto saved_sinks = logger.sinks();
  const auto saved_level = logger.level();
  logger.sinks().assign(1, sink);
  // The lowest level lets every message through, so an extra line of any severity would also show
  // up in the comparison.
  logger.set_level(spdlog::level::trace);

  ModelsConfig served = config_or_builtin(std::unexpected(std::string("No models defined in models.yaml")));

  // Restored before the checks, so a failing one cannot leave later tests logging into this
  // buffer.
  logger.sinks() = saved_sinks;
  logger.set_level(saved_level);
  // Compares the whole buffer, so exactly one line may have been logged. The final newline is
  // added by the formatter.
  EXPECT_EQ(sink->last_formatted(),
            std::vector<std::string>{
                "error|tindrel_app_lib::models|Failed to load models.yaml: No models defined in models.yaml. "
                "Using fallback config.\n"});
  EXPECT_EQ(catalogue_model_ids(served), catalogue_model_ids(builtin()));

  auto c = parse_models_config(catalogue(kTwoModels));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(catalogue_model_ids(config_or_builtin(*c)), (std::vector<std::string>{"a", "b"}));
}

TEST(CatalogueLoading, BuiltOnceForAllThreads) {
  // Sized before the threads start and not resized afterwards, because each thread keeps a
  // reference to its own slot. Separate slots need no lock, and the joins make the writes visible
  // to the checks.
  std::vector<const ModelsConfig*> seen(4);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &models_config(); });
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, &models_config());
  EXPECT_FALSE(models_config().models.empty());
}

// ---- queries and commands ----

TEST(CatalogueQueries, OnTheBuiltinCopy) {
  const ModelsConfig& c = builtin();
  EXPECT_EQ(model_max_tokens(c, "gpt-4.1-nano"), 16000u);
  EXPECT_EQ(model_max_tokens(c, "claude-haiku-4-5"), 16000u);
  EXPECT_EQ(model_max_tokens(c, "gpt-5.4"), 32123u);
  // An unknown id gets 32123, the same value as an entry without `max_tokens`, so the caller
  // cannot tell the two apart.
  EXPECT_EQ(model_max_tokens(c, "unknown"), 32123u);
  EXPECT_EQ(model_fallback(c, "claude-haiku-4-5"), "gpt-5.4");
  EXPECT_EQ(model_fallback(c, "unknown"), std::nullopt);
  EXPECT_EQ(model_fallback(c, "GPT-5.4"), std::nullopt);
  EXPECT_EQ(default_model_id(c), "gpt-5.4");
  EXPECT_TRUE(catalogue_has_model(c, "claude-opus-4-6"));
  // Ids match exactly: a trailing space is enough to miss, as is the upper case in `GPT-5.4`
  // above.
  EXPECT_FALSE(catalogue_has_model(c, "claude-opus-4-6 "));
  EXPECT_EQ(catalogue_model_ids(c), (std::vector<std::string>{"gpt-5.4", "gpt-5.2", "gpt-4.1-nano", "claude-opus-4-6",
                                                              "claude-sonnet-4-5", "claude-haiku-4-5"}));
}

TEST(CatalogueQueries, FirstEntryOfAnIdAnswers) {
  auto c = parse_models_config(
      catalogue("  - {id: a, provider: p, max_tokens: 5, display_name: A, description: d}\n"
                "  - {id: a, provider: q, fallback: b, max_tokens: 9, display_name: A, description: d}\n"));
  ASSERT_TRUE(c.has_value()) << c.error();
  // The first entry answers even where it has less to say: it has no fallback, so the result is
  // empty and not the `b` of the second. Validation instead counts the provider of the last entry,
  // but loading refuses repeated ids anyway, so only a configuration that was merely parsed gets
  // here.
  EXPECT_EQ(model_max_tokens(*c, "a"), 5u);
  EXPECT_EQ(model_fallback(*c, "a"), std::nullopt);
}

TEST(CatalogueQueries, MigrateModel) {
  struct Case {
    const char* id;
    const char* reply;
  };
  // The replies are JSON text, so an id comes with its quotes, and null means that no migration
  // applies. The size is fixed at 13: removing a row without lowering it would leave a last case
  // holding null pointers.
  for (const auto& c : std::array<Case, 13>{{
           {"gpt-4.1", R"("gpt-5.4")"},
           {"gpt-4o", R"("gpt-5.4")"},
           {"gpt-4o-mini", R"("gpt-4.1-nano")"},
           {"gpt-5", R"("gpt-5.4")"},
           {"gpt-5-mini", R"("gpt-4.1-nano")"},
           {"gpt-5-nano", R"("gpt-4.1-nano")"},
           {"claude-opus-4-20250514", R"("claude-opus-4-6")"},
           {"claude-sonnet-4-20250514", R"("claude-sonnet-4-5")"},
           {"claude-sonnet-3-5-20241022", R"("claude-sonnet-4-5")"},
           {"gpt-5.4", "null"},
           {"GPT-4O", "null"},
           {"never-heard-of", "null"},
           {"", "null"},
       }}) {
    // value() throws on an error, so unknown and empty ids must succeed with null instead of
    // failing.
    EXPECT_EQ(migrate_model(builtin(), c.id).value(), c.reply) << c.id;
  }
  // The catalogue's own ids are never migrated; replacements need not be in it.
  auto own = parse_models_config(
      catalogue("  - {id: a, provider: p, display_name: A, description: d}\n"
                "  - {id: gpt-4o, provider: q, display_name: O, description: d}\n"));
  ASSERT_TRUE(own.has_value()) << own.error();
  EXPECT_EQ(migrate_model(*own, "gpt-4o").value(), "null");
  EXPECT_EQ(migrate_model(*own, "gpt-4.1").value(), R"("gpt-5.4")");
}

// Sends a command as the window would and waits for its answer, which may come from another
// thread. The flag in the result tells whether the command resolved or was rejected; the text is
// the JSON it answered with.
std::pair<bool, std::string> route(const std::string& name, const nlohmann::json& args) {
  auto app = std::make_shared<testing::FakeApp>();
  auto resolver = std::make_shared<testing::RecordingResolver>();
  EXPECT_TRUE(app_shell::dispatch_command({name, args, app, app->window, resolver}));
  return resolver->wait();
}

TEST(ModelCommands, AnswerThroughTheRouter) {
  auto config = route("get_models_config", nlohmann::json::object());
  EXPECT_TRUE(config.first);
  EXPECT_EQ(config.second, get_models_config().value());
  EXPECT_NE(config.second.find(R"("default_model":"gpt-5.4")"), std::string::npos);

  EXPECT_EQ(route("migrate_model", {{"modelId", "gpt-4o"}}), std::make_pair(true, std::string(R"("gpt-5.4")")));
  EXPECT_EQ(route("migrate_model", {{"modelId", "gpt-5.4"}}), std::make_pair(true, std::string("null")));
  // Without `modelId` the command is still dispatched, so the check inside `route` passes, and the
  // fault arrives as a rejection. The wording of that rejection is left open.
  EXPECT_FALSE(route("migrate_model", nlohmann::json::object()).first);
}

}  // namespace
}  // namespace tindrel::models
