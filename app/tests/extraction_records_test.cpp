#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "extraction/data_url.hpp"
#include "extraction/debug_record.hpp"
#include "extraction/design_enhance_record.hpp"
#include "extraction/problem_record.hpp"
#include "extraction/schemas.hpp"

namespace ex = tindrel::extraction;

namespace {

struct Case {
  const char* text;
  const char* outcome;  // the written reply, or the start of the exact complaint (before " at line")
};

// The complaint without its position, so the table states the message alone.
std::string without_position(const std::string& message) {
  auto at = message.rfind(" at line ");
  return at == std::string::npos ? message : message.substr(0, at);
}

template <class Parse, class Write>
void check(const Case& c, Parse parse, Write write) {
  auto r = parse(c.text);
  std::string got = r ? write(*r) : without_position(r.error());
  EXPECT_EQ(got, c.outcome) << c.text;
  if (r) {
    // The reply reads back to the same record.
    auto again = parse(got);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *r);
  }
}

class ProblemRecord : public ::testing::TestWithParam<Case> {};
TEST_P(ProblemRecord, ReadsOrNamesTheFault) {
  check(GetParam(), ex::parse_problem_extraction, ex::serialize_problem_extraction);
}

constexpr const char* kMinimalProblem =
    R"({"problem_found":false,"title":"T","description":"D","constraints":[],"examples":[],"test_cases":[],"missing_info":[],"inferred_parts":[]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProblemRecord,
    ::testing::Values(
        Case{R"({"title":"T","description":"D"})", kMinimalProblem},
        Case{"\r\n {\"description\":\"D\",\"title\":\"T\"} \t\n", kMinimalProblem},
        Case{
            R"({"problem_found":true,"title":"Two Sum","description":"Find","constraints":["n < 10"],"examples":[{"input":"1","output":"2","explanation":null},{"input":"3","output":"4","explanation":"why"}],"test_cases":[{"input":"a","expected_output":"b","note":1}],"missing_info":["x"],"inferred_parts":["y"]})",
            R"({"problem_found":true,"title":"Two Sum","description":"Find","constraints":["n < 10"],"examples":[{"input":"1","output":"2"},{"input":"3","output":"4","explanation":"why"}],"test_cases":[{"input":"a","expected_output":"b"}],"missing_info":["x"],"inferred_parts":["y"]})"},
        Case{
            R"({"title":"Ünïcødé ✓","description":"日本"})",
            R"({"problem_found":false,"title":"Ünïcødé ✓","description":"日本","constraints":[],"examples":[],"test_cases":[],"missing_info":[],"inferred_parts":[]})"},
        Case{R"({"problem_found":false})", "missing field `title`"},
        Case{R"({"Title":"T","description":"D"})", "missing field `title`"},
        Case{R"({"title":"T","description":"D","testCases":[1]})", kMinimalProblem},
        Case{R"({"problem_found":null,"title":"T","description":"D"})", "invalid type: null, expected a boolean"},
        Case{R"({"title":null,"description":"D"})", "invalid type: null, expected a string"},
        Case{R"({"title":"T","description":"D","constraints":null})", "invalid type: null, expected a sequence"},
        Case{R"({"title":"T","description":"D","examples":[{"input":"i"}]})", "missing field `output`"},
        Case{R"({"title":"T","description":"D","examples":["e"]})",
             "invalid type: string \"e\", expected struct Example"},
        Case{R"({"title":"T","description":"D","test_cases":[{"input":5,"expected_output":"o"}]})",
             "invalid type: integer `5`, expected a string"},
        Case{R"({"title":"T","description":"D","examples":[{"input":["i"],"output":"o"}]})",
             "invalid type: sequence, expected a string"},
        Case{R"([false,"T","D"])", kMinimalProblem},
        Case{"[]", "invalid length 1, expected struct ProblemExtraction with 8 elements"},
        Case{R"([true,"T"])", "invalid length 2, expected struct ProblemExtraction with 8 elements"},
        Case{R"({"title":"T","description":"D","examples":[["i","o"]]})",
             "invalid length 2, expected struct Example with 3 elements"},
        Case{
            R"({"title":"T","description":"D","examples":[["i","o",null]],"test_cases":[["a","b"]]})",
            R"({"problem_found":false,"title":"T","description":"D","constraints":[],"examples":[{"input":"i","output":"o"}],"test_cases":[{"input":"a","expected_output":"b"}],"missing_info":[],"inferred_parts":[]})"},
        Case{R"({"title":"T","description":"D","test_cases":[["a"]]})",
             "invalid length 1, expected struct TestCase with 2 elements"},
        Case{R"([false,"T","D",[],[],[],[],[],[]])", "trailing characters"},
        Case{"null", "invalid type: null, expected struct ProblemExtraction"},
        Case{R"({"title":"T","title":"T","description":"D"})", "duplicate field `title`"},
        Case{"```json\n{\"title\":\"T\",\"description\":\"D\"}\n```", "expected value"},
        Case{R"(Here it is: {"title":"T","description":"D"})", "expected value"},
        Case{R"({"title":"T","description":"D"} Done.)", "trailing characters"},
        Case{"\xEF\xBB\xBF{\"title\":\"T\",\"description\":\"D\"}", "expected value"},
        Case{R"({"title":"T","description":"D)", "EOF while parsing a string"}));

TEST(ProblemRecordPositions, TextComplaintsNameLineAndColumn) {
  auto r = ex::parse_problem_extraction("{\n  \"title\": 5,\n  \"description\": \"D\"\n}");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "invalid type: integer `5`, expected a string at line 2 column 13");
}

TEST(ProblemRecordArgument, SameRulesFromAParsedValue) {
  struct C {
    const char* json;
    const char* outcome;
  };
  for (
      auto [text, outcome] : {
          C{R"({"title":"T","description":"D"})", kMinimalProblem},
          C{R"({"title":"T"})", "missing field `description`"},
          C{R"({"title":"T","description":"D","examples":[{"input":"i","output":"o","explanation":null}]})",
            R"({"problem_found":false,"title":"T","description":"D","constraints":[],"examples":[{"input":"i","output":"o"}],"test_cases":[],"missing_info":[],"inferred_parts":[]})"},
          C{R"([false,"T","D",[],[],[],[],[],1])", "invalid length 9, expected fewer elements in array"},
          C{"7", "invalid type: integer `7`, expected struct ProblemExtraction"},
      }) {
    auto r = ex::problem_extraction_from_value(nlohmann::json::parse(text));
    EXPECT_EQ(r ? ex::serialize_problem_extraction(*r) : r.error(), outcome) << text;
  }
  // A reply read back from the argument equals the record read from the answer text.
  const char* answer =
      R"({"problem_found":true,"title":"T","description":"D","examples":[{"input":"i","output":"o"},{"input":"j","output":"p","explanation":"e"}]})";
  auto from_text = ex::parse_problem_extraction(answer);
  ASSERT_TRUE(from_text.has_value());
  auto from_value = ex::problem_extraction_from_value(
      nlohmann::json::parse(ex::serialize_problem_extraction(*from_text)));
  ASSERT_TRUE(from_value.has_value());
  EXPECT_EQ(*from_value, *from_text);
}

class DebugRecord : public ::testing::TestWithParam<Case> {};
TEST_P(DebugRecord, ReadsOrNamesTheFault) {
  check(GetParam(), ex::parse_debug_extraction, ex::serialize_debug_extraction);
}

constexpr const char* kEmptyDebug =
    R"({"title":null,"description":null,"constraints":[],"examples":[],"test_cases":[],"user_code":null,"language":null,"error_messages":[],"failing_tests":[],"stack_trace":null,"context_notes":[],"missing_info":[],"inferred_parts":[]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugRecord,
    ::testing::Values(
        Case{"{}", kEmptyDebug}, Case{R"({"title":null,"problem_found":true})", kEmptyDebug},
        Case{
            R"({"title":"","user_code":"x = 1","failing_tests":[{"input":"i","expected":"e","actual":"a","explanation":null},{"input":"j","expected":"f","actual":"b","explanation":"off by one"}]})",
            R"({"title":"","description":null,"constraints":[],"examples":[],"test_cases":[],"user_code":"x = 1","language":null,"error_messages":[],"failing_tests":[{"input":"i","expected":"e","actual":"a"},{"input":"j","expected":"f","actual":"b","explanation":"off by one"}],"stack_trace":null,"context_notes":[],"missing_info":[],"inferred_parts":[]})"},
        Case{R"({"constraints":null})", "invalid type: null, expected a sequence"},
        Case{R"({"failing_tests":[{"input":"i","expected":"e"}]})", "missing field `actual`"},
        Case{R"({"failing_tests":[{"expected":"e"}]})", "missing field `input`"},
        Case{R"({"failing_tests":["t"]})", "invalid type: string \"t\", expected struct FailingTest"},
        Case{R"({"failing_tests":[["i","e","a"]]})", "invalid length 3, expected struct FailingTest with 4 elements"},
        Case{R"({"title":"a","title":"a"})", "duplicate field `title`"},
        Case{"[null,null,[],[],[],null,null,[],[],null]", kEmptyDebug},
        Case{"[null,null,[],[],[],null,null,[],[]]",
             "invalid length 9, expected struct DebugExtraction with 13 elements"},
        Case{"[]", "invalid length 5, expected struct DebugExtraction with 13 elements"},
        Case{"[null,null,[],[],[],null]", "invalid length 6, expected struct DebugExtraction with 13 elements"},
        Case{"[null,null,null,null,null,null,null,null,null,null]", "invalid type: null, expected a sequence"},
        Case{"Sure! {}", "expected value"}));

class DesignEnhanceRecord : public ::testing::TestWithParam<Case> {};
TEST_P(DesignEnhanceRecord, ReadsOrNamesTheFault) {
  check(GetParam(), ex::parse_design_enhance_extraction, ex::serialize_design_enhance_extraction);
}

constexpr const char* kEmptyDesign =
    R"({"title":null,"description":null,"constraints":[],"current_diagram":null,"diagram_format":null,"visible_components":[],"interviewer_feedback":[],"unmet_requirements":[],"discussion_notes":[],"new_requirements":[],"missing_info":[],"inferred_parts":[]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, DesignEnhanceRecord,
    ::testing::Values(
        Case{"{}", kEmptyDesign}, Case{R"({"Title":"x","problem_found":false,"title":null})", kEmptyDesign},
        Case{
            R"({"unmet_requirements":[{"requirement":"r","current_state":"c","expected_state":"e","suggested_fix":null},{"requirement":"s","current_state":"d","expected_state":"f","suggested_fix":"g"}]})",
            R"({"title":null,"description":null,"constraints":[],"current_diagram":null,"diagram_format":null,"visible_components":[],"interviewer_feedback":[],"unmet_requirements":[{"requirement":"r","current_state":"c","expected_state":"e"},{"requirement":"s","current_state":"d","expected_state":"f","suggested_fix":"g"}],"discussion_notes":[],"new_requirements":[],"missing_info":[],"inferred_parts":[]})"},
        Case{R"({"unmet_requirements":[{"requirement":"r","current_state":"c"}]})", "missing field `expected_state`"},
        Case{R"({"unmet_requirements":[{"requirement":"r"}]})", "missing field `current_state`"},
        Case{R"({"constraints":null})", "invalid type: null, expected a sequence"},
        Case{R"({"title":3})", "invalid type: integer `3`, expected a string"},
        Case{R"({"visible_components":[null]})", "invalid type: null, expected a string"},
        Case{R"({"visible_components":[2]})", "invalid type: integer `2`, expected a string"},
        Case{R"({"unmet_requirements":["r"]})", "invalid type: string \"r\", expected struct UnmetRequirement"},
        Case{R"({"constraints":[],"constraints":[]})", "duplicate field `constraints`"},
        Case{"[]", "invalid length 3, expected struct DesignEnhanceExtraction with 12 elements"},
        Case{"[null,null,[],null]", "invalid length 4, expected struct DesignEnhanceExtraction with 12 elements"},
        Case{"[null,null,null,null,null]", "invalid type: null, expected a sequence"},
        Case{"[null,null,[],null,null]", kEmptyDesign},
        Case{R"({"unmet_requirements":[["r","c","e"]]})",
             "invalid length 3, expected struct UnmetRequirement with 4 elements"},
        Case{
            R"({"unmet_requirements":[["r","c","e",null]]})",
            R"({"title":null,"description":null,"constraints":[],"current_diagram":null,"diagram_format":null,"visible_components":[],"interviewer_feedback":[],"unmet_requirements":[{"requirement":"r","current_state":"c","expected_state":"e"}],"discussion_notes":[],"new_requirements":[],"missing_info":[],"inferred_parts":[]})"},
        Case{" {}\n", kEmptyDesign}, Case{"{} // done", "trailing characters"}));

TEST(Nesting, DeepModelOutputFailsWithoutOverflow) {
  std::string deep = R"({"title":"T","description":"D","extra":)" + std::string(200000, '[') +
                     std::string(200000, ']') + "}";
  auto r = ex::parse_problem_extraction(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(without_position(r.error()), "recursion limit exceeded");
  std::string ok = R"({"title":"T","description":"D","extra":)" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_TRUE(ex::parse_problem_extraction(ok).has_value());
}

// ---- schemas ------------------------------------------------------------------------------------

TEST(ExtractionSchemas, ExactFormsAndSizes) {
  struct C {
    nlohmann::ordered_json (*copy)();
    std::size_t bytes;
    const char* first_property;
    std::size_t properties;
  };
  for (auto [copy, bytes, first, count] :
       {C{ex::problem_extraction_schema, 1868, "problem_found", 8}, C{ex::debug_extraction_schema, 2544, "title", 13},
        C{ex::design_enhance_extraction_schema, 2116, "title", 12}}) {
    auto schema = copy();
    std::string text = schema.dump();
    EXPECT_EQ(text.size(), bytes);
    EXPECT_EQ(text.rfind(R"({"type":"object","properties":{")", 0), 0u) << text.substr(0, 60);
    EXPECT_EQ(schema["properties"].begin().key(), first);
    EXPECT_EQ(std::prev(schema["properties"].end()).key(), "inferred_parts");
    std::vector<std::string> keys;
    for (auto& [k, v] : schema["properties"].items()) keys.push_back(k);
    EXPECT_EQ(keys.size(), count);
    EXPECT_EQ(schema["required"], nlohmann::ordered_json(keys));
    EXPECT_EQ(schema["additionalProperties"], false);
    for (auto& [k, v] : schema["properties"].items()) {
      if (v["type"] == "array" && v["items"]["type"] == "object") {
        EXPECT_EQ(v["items"]["additionalProperties"], false) << k;
        EXPECT_EQ(v["items"]["required"].size(), v["items"]["properties"].size()) << k;
      }
    }
  }
  EXPECT_EQ(ex::problem_extraction_schema()["properties"]["examples"]["items"]["properties"]["explanation"]["type"],
            nlohmann::ordered_json::array({"string", "null"}));
  EXPECT_FALSE(ex::debug_extraction_schema()["properties"].contains("problem_found"));
}

TEST(ExtractionSchemas, CompactNotationsFollowTheSchemas) {
  // The notation rule applied to the schema tree gives the constant byte for byte.
  std::function<std::string(const nlohmann::ordered_json&)> notation = [&](const nlohmann::ordered_json& s) {
    if (s["type"] == "object") {
      std::string out = "{";
      bool first = true;
      for (auto& [k, v] : s["properties"].items()) {
        out += (first ? "\"" : ", \"") + k + "\": " + notation(v);
        first = false;
      }
      return out + "}";
    }
    if (s["type"].is_array()) return std::string("string?");
    if (s["type"] == "array") {
      if (s["items"]["type"] != "object") return std::string("string[]");
      std::string list = "[";
      list += notation(s["items"]);
      list += "]";
      return list;
    }
    return std::string("string");
  };
  EXPECT_EQ(ex::DEBUG_EXTRACTION_SCHEMA_TEXT.size(), 480u);
  EXPECT_EQ(ex::DESIGN_ENHANCE_EXTRACTION_SCHEMA_TEXT.size(), 428u);
  EXPECT_EQ(notation(ex::debug_extraction_schema()), ex::DEBUG_EXTRACTION_SCHEMA_TEXT);
  EXPECT_EQ(notation(ex::design_enhance_extraction_schema()), ex::DESIGN_ENHANCE_EXTRACTION_SCHEMA_TEXT);
}

TEST(ExtractionSchemas, CopiesAreIndependentAndConcurrentFirstUseIsSafe) {
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = ex::design_enhance_extraction_schema().dump(); });
  }
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
  auto copy = ex::problem_extraction_schema();
  copy["x"] = 1;
  copy["properties"].erase("title");
  EXPECT_EQ(ex::problem_extraction_schema().dump().size(), 1868u);
}

TEST(ExtractionSchemas, ConformingAnswersAreRead) {
  // An answer with every key the schemas require (nulls where allowed) reads back unchanged.
  const char* problem =
      R"({"problem_found":true,"title":"t","description":"d","constraints":["c"],"examples":[{"input":"i","output":"o","explanation":"e"}],"test_cases":[{"input":"i","expected_output":"o"}],"missing_info":[],"inferred_parts":[]})";
  const char* debug =
      R"({"title":null,"description":"d","constraints":[],"examples":[],"test_cases":[],"user_code":"c","language":"py","error_messages":["e"],"failing_tests":[{"input":"i","expected":"e","actual":"a","explanation":"x"}],"stack_trace":null,"context_notes":[],"missing_info":[],"inferred_parts":[]})";
  const char* design =
      R"({"title":"t","description":null,"constraints":[],"current_diagram":"A-->B","diagram_format":"Mermaid","visible_components":["A"],"interviewer_feedback":[],"unmet_requirements":[{"requirement":"r","current_state":"c","expected_state":"e","suggested_fix":"f"}],"discussion_notes":[],"new_requirements":[],"missing_info":[],"inferred_parts":[]})";
  EXPECT_EQ(ex::serialize_problem_extraction(ex::parse_problem_extraction(problem).value()), problem);
  EXPECT_EQ(ex::serialize_debug_extraction(ex::parse_debug_extraction(debug).value()), debug);
  EXPECT_EQ(ex::serialize_design_enhance_extraction(ex::parse_design_enhance_extraction(design).value()), design);
}

// ---- data URLs ----------------------------------------------------------------------------------

TEST(DataUrl, ReadsHeaderAndPayload) {
  struct C {
    const char* text;
    const char* media_type;
    const char* bytes;
  };
  for (auto [text, media, bytes] :
       {C{"data:image/png;base64,aGk=", "image/png", "hi"}, C{"data:image/jpeg;base64,aGk=", "image/jpeg", "hi"},
        C{"data:image/png,aGk=", "image/png", "hi"}, C{"data:;base64,aGk=", "", "hi"},
        C{"data:text/plain;utf8,aGk=", "text/plain", "hi"}, C{"aGk=", "image/png", "hi"},
        C{"data:image/png;base64,", "image/png", ""}, C{"", "image/png", ""}}) {
    auto r = ex::parse_data_url(text);
    ASSERT_TRUE(r.has_value()) << text << ": " << r.error();
    EXPECT_EQ(r->media_type, media) << text;
    EXPECT_EQ(std::string(r->bytes.begin(), r->bytes.end()), bytes) << text;
  }
}

TEST(DataUrl, RefusesWithTheExactMessages) {
  struct C {
    const char* text;
    const char* message;
  };
  for (auto [text, message] : {
           C{"data:image/png;base64aGk=", "Invalid data URL format"},
           C{"data:image/png;base64,aGk=,", "Invalid data URL format"},
           C{"DATA:image/png;base64,aGk=", "Failed to decode base64: Invalid symbol 58, offset 4."},
           C{"data:image/png;base64,aG\nk=", "Failed to decode base64: Invalid symbol 10, offset 2."},
           C{"data:image/png;base64,aG k=", "Failed to decode base64: Invalid symbol 32, offset 2."},
           C{"data:image/png;base64,-_8=", "Failed to decode base64: Invalid symbol 45, offset 0."},
           C{"data:image/png;base64,aGk", "Failed to decode base64: Invalid padding"},
           C{"data:image/png;base64,aGl=", "Failed to decode base64: Invalid last symbol 108, offset 2."},
       }) {
    auto r = ex::parse_data_url(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error(), message) << text;
  }
}

// A payload long enough for the fast check, spoilt at the places where its blocks and its last
// group meet: the check says what the byte-by-byte decoder says, message and offset.
TEST(DataUrl, ALongPayloadIsCheckedAsTheDecoderReadsIt) {
  for (std::size_t bytes : {750u, 751u, 752u}) {
    std::string raw(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) raw[i] = static_cast<char>(i * 37 + 11);
    const std::string good = tindrel::core::base64::encode(raw);
    const std::size_t n = good.size();
    std::vector<std::string> payloads = {good, good.substr(0, n - 1), good + "A", good + "AAAA"};
    for (std::size_t at :
         {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{65}, n - 5, n - 4, n - 3, n - 1}) {
      for (char c : {'*', '=', '\n', '-'}) {
        std::string spoilt = good;
        spoilt[at] = c;
        payloads.push_back(spoilt);
      }
    }
    std::string leftover = good;  // leftover bits set in the last symbol before the padding
    if (leftover.ends_with("=")) leftover[leftover.find('=') - 1] = '/';
    payloads.push_back(leftover);
    for (const auto& payload : payloads) {
      auto decoded = tindrel::core::base64::decode(payload);
      const std::string url = "data:image/png;base64," + payload;
      auto checked = ex::check_data_url(url);  // its Base64 is a view of `url`
      ASSERT_EQ(checked.has_value(), decoded.has_value()) << payload.substr(payload.size() - 8);
      if (decoded) {
        EXPECT_EQ(checked->base64, payload);
      } else {
        EXPECT_EQ(checked.error(), "Failed to decode base64: " + decoded.error()) << payload.substr(payload.size() - 8);
      }
    }
  }
}

TEST(DataUrl, LimitCountsDecodedBytesInclusively) {
  std::string at_limit = "data:image/png;base64," + tindrel::core::base64::encode(std::string(ex::kMaxImageBytes, 'x'));
  EXPECT_EQ(at_limit.size() - 22, 13'981'016u);
  auto ok = ex::parse_data_url(at_limit);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->bytes.size(), ex::kMaxImageBytes);

  std::string over = tindrel::core::base64::encode(std::string(ex::kMaxImageBytes + 1, 'x'));
  EXPECT_EQ(ex::parse_data_url(over).error(), "Image too large: 10485761 bytes (max 10485760 bytes)");
  // A bad payload is named as such even when it is also too large.
  over[8] = '*';
  EXPECT_EQ(ex::parse_data_url(over).error(), "Failed to decode base64: Invalid symbol 42, offset 8.");
}

}  // namespace
