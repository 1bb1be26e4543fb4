/*
 * Checks how settings documents become records through two entry points: decode_settings_text,
 * which takes raw file text and adds a line and column to its errors, and decode_settings_value,
 * which takes an already parsed JSON value and adds none. A table of cases runs through one
 * parameterized test; doc and the array helpers build the input, and a Case says which entry point
 * applies and what message is due. The tests below the table look at decoded values: defaults,
 * aliases, number limits and positional arrays.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/json_form.hpp"

namespace tindrel::settings {
namespace {

// The two hotkeys that have no default when missing. The values equal the built-in bindings, so
// doc() without arguments decodes to default_settings().
constexpr const char* kHotkeys = R"({"modeToggle":"Ctrl+Alt+M","info":"Ctrl+Alt+I"})";

// A document with the four required parts; each part can be replaced.
std::string doc(std::string hotkeys = kHotkeys, std::string ui = "{}", std::string llm = "{}",
                std::string privacy = "{}", std::string extra = "") {
  // The parts are pasted in as raw text, unescaped and unchecked, which lets a case plant broken
  // JSON such as [1,}]. extra lands directly after the privacy value, so it has to begin with its
  // own comma.
  return R"({"hotkeys":)" + hotkeys + R"(,"ui":)" + ui + R"(,"llm":)" + llm + R"(,"privacy":)" + privacy + extra + "}";
}

// Repeats raw JSON text, so a string element has to bring its own quotes; n = 0 gives [].
std::string array_of(int n, const char* element) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    out += element;
  }
  return out + "]";
}

// Lists the first n bindings in the order of the Hotkeys fields. n must stay within 0 to 24, since
// the index is not checked. Entry 13 is the binding for info, the last field that must be given;
// entry 24, Extra, is one more than the 23 fields and serves the too-long case.
std::string hotkey_array(int n) {
  static const char* bindings[] = {"Ctrl+Alt+W",    "Ctrl+Alt+F", "Ctrl+Alt+C",    "Ctrl+Alt+M",     "Ctrl+Alt+D",
                                   "Ctrl+Alt+E",    "Ctrl+Alt+R", "Ctrl+Alt+=",    "Ctrl+Alt+-",     "Ctrl+Alt+[",
                                   "Ctrl+Alt+]",    "Ctrl+Alt+P", "Ctrl+Alt+I",    "Ctrl+Alt+K",     "Ctrl+Alt+J",
                                   "Ctrl+Alt+H",    "Ctrl+Alt+L", "Ctrl+Alt+Left", "Ctrl+Alt+Right", "Ctrl+Alt+Up",
                                   "Ctrl+Alt+Down", "Ctrl+Alt+Q", "Ctrl+Alt+O",    "Extra"};
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? ",\"" : "\"") + std::string(bindings[i]) + "\"";
  return out + "]";
}

// Chooses the decoder for a case. text_only is for input that nlohmann::json::parse would reject
// with an exception, or would change by dropping a repeated key.
enum class Path { both, text_only, value_only };

struct Case {
  // Becomes the last part of the test name, so it must be unique in the table and hold nothing but
  // letters, digits and underscores.
  const char* name;
  std::string text;
  std::string message;  // empty: decodes
  Path path = Path::both;
  // Left empty, the text path expects message too. A 24-element hotkeys array needs both: trailing
  // characters from the text, invalid length 24 from the parsed value.
  std::string text_message = "";  // when the file path words it differently
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing parameter is printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, GivesRecordOrExactMessage) {
  const Case& c = GetParam();
  if (c.path != Path::value_only) {
    auto r = decode_settings_text(c.text);
    const std::string& want = c.text_message.empty() ? c.message : c.text_message;
    if (want.empty()) {
      // The streamed r.error() is evaluated only when the expectation fails, so it is not called
      // on a result that holds a record.
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      // The wording is fixed up to " at line " but the numbers are left open;
      // PositionsCountFromOne checks exact ones.
      EXPECT_TRUE(r.error().starts_with(want + " at line ")) << r.error();
    }
  }
  if (c.path != Path::text_only) {
    // The default nlohmann::json object sorts its keys, so the order in which a case writes its
    // members does not reach this decoder. Pairs such as theme before codingTheme and the reverse
    // differ on the text path alone.
    auto r = decode_settings_value(nlohmann::json::parse(c.text));
    if (c.message.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.message);
    }
  }
}

// The text decoder reports surplus array elements in the same words as text after the whole
// document; the parsed value knows its length and names it instead.
const std::string kTrailing = "trailing characters";

// Limits are tried on both sides: 12 hotkeys lack info and fail, 13 pass, 23 are full and 24 too
// many; currentTransparency takes 255 but not 256. Integer fields refuse values written as
// floating point, so 7.0 and 1e2 fail, the latter shown as 100.0. A field and its alias count as
// one, so giving both is a duplicate whichever comes first. Unknown keys are skipped whatever they
// hold, though in file text that value must still be well-formed JSON.
INSTANTIATE_TEST_SUITE_P(
    Documents, Decode,
    ::testing::Values(
        Case{"minimal", doc(), ""}, Case{"empty_object", "{}", "missing field `hotkeys`"},
        Case{"missing_ui", R"({"hotkeys":{"modeToggle":"a","info":"b"},"llm":{}})", "missing field `ui`"},
        Case{"missing_llm_and_privacy", R"({"hotkeys":{"modeToggle":"a","info":"b"},"ui":{}})", "missing field `llm`"},
        Case{"fault_before_missing", R"({"hotkeys":{"modeToggle":"a","info":"b"},"ui":{"mode":1}})",
             "invalid type: integer `1`, expected a string"},
        Case{"export_null", doc(kHotkeys, "{}", "{}", "{}", R"(,"export":null)"),
             "invalid type: null, expected struct ExportSettings"},
        Case{"unknown_keys_any_value",
             doc(R"({"modeToggle":"a","x":[1,{"y":null}],"info":"b","ModeToggle":3})", R"({"Mode":null,"z":{}})",
                 R"({"q":[]})", R"({"w":1.5})", R"(,"other":{"deep":[true]})"),
             ""},
        // Hotkeys
        Case{"hotkeys_empty", doc("{}"), "missing field `modeToggle`"},
        Case{"hotkeys_no_info", doc(R"({"modeToggle":"a"})"), "missing field `info`"},
        Case{"hotkeys_wrong_case_key", doc(R"({"ModeToggle":"a","info":"b"})"), "missing field `modeToggle`"},
        Case{"hotkeys_help_alias", doc(R"({"modeToggle":"a","help":"b"})"), ""},
        Case{"hotkeys_picker_and_window",
             doc(R"({"modeToggle":"a","info":"b","capturePicker":"x","captureWindow":"y"})"),
             "duplicate field `captureWindow`"},
        Case{"hotkeys_window_and_picker",
             doc(R"({"modeToggle":"a","info":"b","captureWindow":"y","capturePicker":"x"})"),
             "duplicate field `captureWindow`"},
        Case{"hotkeys_info_and_help", doc(R"({"modeToggle":"a","help":"b","info":"c"})"), "duplicate field `info`"},
        Case{"hotkeys_quit_null", doc(R"({"modeToggle":"a","info":"b","quit":null})"),
             "invalid type: null, expected a string"},
        Case{"hotkeys_quit_empty", doc(R"({"modeToggle":"a","info":"b","quit":""})"), ""},
        Case{"hotkeys_quit_number", doc(R"({"modeToggle":"a","info":"b","quit":5})"),
             "invalid type: integer `5`, expected a string"},
        Case{"hotkeys_text", doc(R"("x")"), "invalid type: string \"x\", expected struct Hotkeys"},
        Case{"hotkeys_null", doc("null"), "invalid type: null, expected struct Hotkeys"},
        Case{"hotkeys_array_3", doc(hotkey_array(3)), "invalid length 3, expected struct Hotkeys with 23 elements"},
        Case{"hotkeys_array_12", doc(hotkey_array(12)), "invalid length 12, expected struct Hotkeys with 23 elements"},
        Case{"hotkeys_array_13", doc(hotkey_array(13)), ""}, Case{"hotkeys_array_23", doc(hotkey_array(23)), ""},
        Case{"hotkeys_array_24", doc(hotkey_array(24)), "invalid length 24, expected fewer elements in array",
             Path::both, kTrailing},
        Case{"hotkeys_array_null_element", doc(R"(["a","b","c","d",null,"f","g","h","i","j","k","l","m"])"),
             "invalid type: null, expected a string"},
        // UiSettings
        Case{"ui_empty_array", doc(kHotkeys, "[]"), ""},
        Case{"ui_theme_and_coding_theme", doc(kHotkeys, R"({"theme":"Paper","codingTheme":"Nord"})"),
             "duplicate field `codingTheme`"},
        Case{"ui_coding_theme_and_theme", doc(kHotkeys, R"({"codingTheme":"Nord","theme":"Paper"})"),
             "duplicate field `codingTheme`"},
        Case{"ui_window_x_too_big", doc(kHotkeys, R"({"windowX":2147483648})"),
             "invalid value: integer `2147483648`, expected i32"},
        Case{"ui_window_x_min", doc(kHotkeys, R"({"windowX":-2147483648,"windowWidth":4294967295})"), ""},
        Case{"ui_window_x_fraction", doc(kHotkeys, R"({"windowX":1.5})"),
             "invalid type: floating point `1.5`, expected i32"},
        Case{"ui_window_width_negative", doc(kHotkeys, R"({"windowWidth":-1})"),
             "invalid value: integer `-1`, expected u32"},
        Case{"ui_transparency_255", doc(kHotkeys, R"({"currentTransparency":255})"), ""},
        Case{"ui_transparency_256", doc(kHotkeys, R"({"currentTransparency":256})"),
             "invalid value: integer `256`, expected u8"},
        Case{"ui_transparency_fraction", doc(kHotkeys, R"({"currentTransparency":7.0})"),
             "invalid type: floating point `7.0`, expected u8"},
        Case{"ui_step_exponent", doc(kHotkeys, R"({"transparencyStep":1e2})"),
             "invalid type: floating point `100.0`, expected u8"},
        Case{"ui_font_scale_text", doc(kHotkeys, R"({"fontScale":"1.0"})"),
             "invalid type: string \"1.0\", expected f32"},
        Case{"ui_mode_null", doc(kHotkeys, R"({"mode":null})"), "invalid type: null, expected a string"},
        Case{"ui_always_on_top_number", doc(kHotkeys, R"({"alwaysOnTop":1})"),
             "invalid type: integer `1`, expected a boolean"},
        Case{"ui_array_3", doc(kHotkeys, array_of(3, "\"x\"")), ""},
        Case{"ui_array_too_long",
             doc(kHotkeys,
                 R"(["coding","a","b",1,2,true,7,false,"c","d",null,null,null,null,false,false,"e",false,true,1])"),
             "invalid length 20, expected fewer elements in array", Path::both, kTrailing},
        Case{"ui_number", doc(kHotkeys, "5"), "invalid type: integer `5`, expected struct UiSettings"},
        // LlmSettings
        Case{"llm_direction_and_orientation",
             doc(kHotkeys, "{}", R"({"diagramDirection":"LR","diagramOrientation":"TB"})"),
             "duplicate field `diagramOrientation`"},
        Case{"llm_orientation_and_direction",
             doc(kHotkeys, "{}", R"({"diagramOrientation":"TB","diagramDirection":"LR"})"),
             "duplicate field `diagramOrientation`"},
        Case{"llm_max_tokens_fraction", doc(kHotkeys, "{}", R"({"maxTokens":32123.0})"),
             "invalid type: floating point `32123.0`, expected u32"},
        Case{"llm_max_tokens_negative", doc(kHotkeys, "{}", R"({"maxTokens":-1})"),
             "invalid value: integer `-1`, expected u32"},
        Case{"llm_max_tokens_huge", doc(kHotkeys, "{}", R"({"maxTokens":5000000000})"),
             "invalid value: integer `5000000000`, expected u32"},
        Case{"llm_temperature_text", doc(kHotkeys, "{}", R"({"temperature":"0.2"})"),
             "invalid type: string \"0.2\", expected f32"},
        Case{"llm_empty_array", doc(kHotkeys, "{}", "[]"), ""},
        // PrivacySettings
        Case{"privacy_method_capital", doc(kHotkeys, "{}", "{}", R"({"recordingDetectionMethod":"Process"})"),
             "unknown variant `Process`, expected one of `auto`, `process`, `disabled`"},
        Case{"privacy_method_object", doc(kHotkeys, "{}", "{}", R"({"recordingDetectionMethod":{"process":null}})"),
             ""},
        Case{"privacy_method_object_value", doc(kHotkeys, "{}", "{}", R"({"recordingDetectionMethod":{"process":1}})"),
             "invalid type: integer `1`, expected unit"},
        Case{"privacy_method_number", doc(kHotkeys, "{}", "{}", R"({"recordingDetectionMethod":1})"),
             "invalid type: integer `1`, expected string or map", Path::both, "expected value"},
        Case{"privacy_method_empty_object", doc(kHotkeys, "{}", "{}", R"({"recordingDetectionMethod":{}})"),
             "invalid value: map, expected map with a single key", Path::both, "expected value"},
        Case{"privacy_exclude_number", doc(kHotkeys, "{}", "{}", R"({"windowsExcludeFromCapture":1})"),
             "invalid type: integer `1`, expected a boolean"},
        // The document as an array
        Case{"document_array_4", "[" + std::string(kHotkeys) + ",{},{},{}]", ""},
        Case{"document_array_3", "[" + std::string(kHotkeys) + ",{},{}]",
             "invalid length 3, expected struct Settings with 5 elements"},
        Case{"document_array_6", "[" + std::string(kHotkeys) + ",{},{},{},{},{}]",
             "invalid length 6, expected fewer elements in array", Path::both, kTrailing},
        Case{"document_null", "null", "invalid type: null, expected struct Settings"},
        // Only the file text can repeat a key or be malformed.
        Case{"file_duplicate_part", doc(kHotkeys, "{}", "{}", "{}", R"(,"llm":{})"), "duplicate field `llm`",
             Path::text_only},
        Case{"file_duplicate_before_type", doc(kHotkeys, R"({"mode":"coding","mode":5})"), "duplicate field `mode`",
             Path::text_only},
        Case{"file_duplicate_quit", doc(R"({"modeToggle":"a","info":"b","quit":"q","quit":5})"),
             "duplicate field `quit`", Path::text_only},
        Case{"file_empty", "", "EOF while parsing a value", Path::text_only},
        Case{"file_trailing_text", doc() + " x", kTrailing, Path::text_only},
        Case{"file_bad_skipped_value", doc(kHotkeys, R"({"junk":[1,}]})"), "expected value", Path::text_only}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Decode, PositionsCountFromOne) {
  auto r = decode_settings_text("{\n  \"hotkeys\": {}\n}");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "missing field `modeToggle` at line 2 column 15");
}

TEST(Decode, DuplicateKeyInArgumentTakesLastValue) {
  // The second llm member comes in through extra. nlohmann::json::parse keeps the last of two
  // equal keys, so the decoder sees a single llm object. In file text a repeated part is an error,
  // as file_duplicate_part shows.
  auto r = decode_settings_value(
      nlohmann::json::parse(doc(kHotkeys, "{}", R"({"language":"x"})", "{}", R"(,"llm":{"language":"German"})")));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->llm.language, "German");
}

TEST(Decode, MissingPartsTakeDefaults) {
  auto r = decode_settings_text(doc());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, default_settings());
  // A literal beside the comparison above, which alone would not notice a changed default model.
  EXPECT_EQ(r->llm.model, "gpt-5.4");
}

TEST(Decode, AliasesFillTheirFields) {
  auto r = decode_settings_text(doc(R"({"modeToggle":"Ctrl+Alt+M","help":"Ctrl+H","capturePicker":"Ctrl+P"})",
                                    R"({"theme":"Dracula"})", R"({"diagramDirection":"LR"})"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->hotkeys.info, "Ctrl+H");
  EXPECT_EQ(r->hotkeys.captureWindow, "Ctrl+P");
  EXPECT_EQ(r->ui.codingTheme, "Dracula");
  EXPECT_EQ(r->llm.diagramOrientation, "LR");
  // The whole record is compared, so an alias that also wrote to another field would show.
  // modeToggle needs no line here because the document gives its default.
  Hotkeys expected;
  expected.info = "Ctrl+H";
  expected.captureWindow = "Ctrl+P";
  EXPECT_EQ(r->hotkeys, expected);
}

TEST(Decode, ValuesByKind) {
  // Values at the edges of what decoding accepts: an integer for a floating-point field, null for
  // an optional coordinate, the largest 32-bit unsigned width, an empty string. Ranges are not
  // checked at this stage: maxTokens 0 comes through although saving demands 100 to 32123.
  auto r = decode_settings_text(doc(kHotkeys,
                                    R"({"fontScale":1,"windowX":-10000,"windowY":null,"windowWidth":4294967295,)"
                                    R"("mode":"Anything \u00e9","codeTheme":""})",
                                    R"({"temperature":1,"maxTokens":0})", R"({"recordingDetectionMethod":"disabled"})",
                                    R"(,"export":{"enableRtfExport":true})"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->ui.fontScale, 1.0F);
  EXPECT_EQ(r->ui.windowX, -10000);
  EXPECT_FALSE(r->ui.windowY.has_value());
  EXPECT_EQ(r->ui.windowWidth, 4294967295U);
  EXPECT_EQ(r->ui.mode, "Anything \xC3\xA9");
  EXPECT_EQ(r->ui.codeTheme, "");
  EXPECT_EQ(r->llm.temperature, 1.0F);
  EXPECT_EQ(r->llm.maxTokens, 0U);
  EXPECT_EQ(r->privacy.recordingDetectionMethod, RecordingDetectionMethod::Disabled);
  EXPECT_TRUE(r->exportSettings.enableRtfExport);
}

TEST(Decode, ArraysFillByPosition) {
  // A part may also be written as an array in field order, and a short array leaves the fields
  // past its end at their defaults. ui gives three elements, so fontScale keeps 1.0; llm gives
  // two, so maxTokens keeps 32123.
  auto r = decode_settings_value(
      nlohmann::json::parse(doc(hotkey_array(13), R"(["system-design","Nord","Dracula"])", R"(["claude-opus-4-6",0.5])",
                                R"([false,false,true,true,{"process":null}])")));
  ASSERT_TRUE(r.has_value()) << r.error();
  // hotkey_array lists the default bindings in field order, so a shift by one position would break
  // this equality.
  EXPECT_EQ(r->hotkeys, Hotkeys{});
  EXPECT_EQ(r->ui.mode, "system-design");
  EXPECT_EQ(r->ui.codingTheme, "Nord");
  EXPECT_EQ(r->ui.designTheme, "Dracula");
  EXPECT_EQ(r->ui.fontScale, 1.0F);
  EXPECT_EQ(r->llm.model, "claude-opus-4-6");
  EXPECT_EQ(r->llm.temperature, 0.5F);
  EXPECT_EQ(r->llm.maxTokens, 32123U);
  EXPECT_FALSE(r->privacy.windowsExcludeFromCapture);
  // The method was given as an object with the variant name as its single key and null as the
  // value, which decodes like the plain string.
  EXPECT_EQ(r->privacy.recordingDetectionMethod, RecordingDetectionMethod::Process);
}

}  // namespace
}  // namespace tindrel::settings
