/*
 * Guards the text form of the settings: what write_pretty and write_compact produce, and that
 * decode_settings_text reads it back to an equal value. The default document is held against a
 * stored fixture byte for byte, while other tests write altered settings, read them and write them
 * again. Input in other accepted forms is decoded and must come out in the one written form.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings/json_form.hpp"

namespace tindrel::settings {
namespace {

// Binary mode keeps the line ends as stored, which a byte-exact comparison needs. A file that
// cannot be opened gives an empty string, not an error.
std::string fixture(const char* name) {
  std::ifstream in(std::string(TINDREL_FIXTURES) + "/settings/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(WriteSettings, DefaultDocumentIsByteExact) {
  const std::string expected = fixture("default.json");
  // Stops here when the fixture could not be read, before the parse below would throw on empty
  // text.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(write_pretty(default_settings()), expected);
  // An ordered_json keeps the keys in file order, where plain json would sort them, so this also
  // checks the key order of the compact form.
  EXPECT_EQ(write_compact(default_settings()), nlohmann::ordered_json::parse(expected).dump());
}

TEST(WriteSettings, DefaultDocumentReadsBackUnchanged) {
  auto text = write_pretty(default_settings());
  auto back = decode_settings_text(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, default_settings());
  // Equal values could still be spelt differently; comparing the second writing with the first
  // rules that out.
  EXPECT_EQ(write_pretty(*back), text);
}

// A document with every kind of value away from its default, written by us.
TEST(WriteSettings, RoundTripIsByteIdentical) {
  Settings s = default_settings();
  s.hotkeys.quit = "";
  // A quote, a backslash and control characters need escapes, while the accented letter is more
  // than one byte in UTF-8.
  s.hotkeys.debug = "Ctrl+\"\\\n\t\x01\x1f é";
  s.ui.fontScale = 1.1F;
  // Lowest 32-bit value, written as a subtraction because 2147483648 does not fit an int literal.
  s.ui.windowX = -2147483647 - 1;
  s.ui.windowY = 12;
  s.ui.windowWidth = 4294967295U;
  s.ui.windowHeight = 0;
  s.llm.temperature = 0.7F;
  s.privacy.recordingDetectionMethod = RecordingDetectionMethod::Process;
  s.exportSettings.enableRtfExport = true;
  auto text = write_pretty(s);
  auto back = decode_settings_text(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, s);
  EXPECT_EQ(write_pretty(*back), text);
}

TEST(WriteSettings, TextsAndNumbersInTheirForms) {
  Settings s = default_settings();
  // Has the five short escapes for control characters, one control character without a short form,
  // DEL and a two-byte letter.
  s.hotkeys.debug = "a\"b\\c\bd\fe\nf\rg\th\x01i\x7fj\xC3\xA9";
  s.ui.fontScale = 1.1F;
  s.llm.temperature = 0.7F;
  s.ui.windowX = -5;
  auto json = write_compact(s);
  EXPECT_NE(json.find(R"("debug":"a\"b\\c\bd\fe\nf\rg\th\u0001i)"
                      "\x7f"
                      "j\xC3\xA9\""),
            std::string::npos)
      << json;
  // The nearest float to 1.1 widens to about 1.10000002, so the number must be written from the
  // float's own shortest digits.
  EXPECT_NE(json.find(R"("fontScale":1.1,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("temperature":0.7,)"), std::string::npos) << json;
  // A window position that was not set is written as null, not left out.
  EXPECT_NE(json.find(R"("windowX":-5,"windowY":null,)"), std::string::npos) << json;
  EXPECT_EQ(json.find(' '), std::string::npos);
}

TEST(WriteSettings, ReadFormIsDroppedOnWrite) {
  // Mixes unknown keys, other key names, an object in place of an enum word and sections with most
  // fields absent. No trace of these may reach the output, which must equal the default document.
  auto r = decode_settings_text(
      R"({"hotkeys":{"modeToggle":"Ctrl+Alt+M","help":"Ctrl+Alt+I","capturePicker":"Ctrl+Alt+W","x":1},)"
      R"("ui":{"theme":"GitHubDark","fontScale":1},"llm":{"diagramDirection":"TB"},"privacy":{"recordingDetectionMethod":{"auto":null}},"junk":[]})");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(write_pretty(*r), fixture("default.json"));
}

// Beyond the single-precision range a number reads as infinite; what is written must read back.
TEST(WriteSettings, InfiniteFloatStaysReadable) {
  // Both numbers are beyond the float range of about 3.4e38, one on each side.
  auto r = decode_settings_text(
      R"({"hotkeys":{"modeToggle":"a","info":"b"},"ui":{"fontScale":1e300},"llm":{"temperature":-1e39},"privacy":{}})");
  ASSERT_TRUE(r.has_value()) << r.error();
  auto text = write_pretty(*r);
  auto back = decode_settings_text(text);
  ASSERT_TRUE(back.has_value()) << back.error() << "\n" << text;
  // Infinity equals itself, so plain equality works here; a NaN would fail it.
  EXPECT_EQ(*back, *r);
  EXPECT_EQ(write_pretty(*back), text);
}

}  // namespace
}  // namespace tindrel::settings
