#include "brackenfold/output_files.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/write_limit.hpp"

namespace tindrel::brackenfold {
namespace {

class BrackenfoldOutput : public ::testing::Test {
 protected:
  std::string read(const std::string& name) { return testing::slurp(dir_ / name); }
  testing::TempDir tmp_;
  std::filesystem::path dir_ = tmp_.path();
};

TEST_F(BrackenfoldOutput, ManifestByteForm) {
  DemoIndex index{{"2026-12-15", "claude-x"},
                  {{"a-b", "a-b.concise.staff.json", "T \"q\"", "d/e", "concise", "staff"},
                   {"a", "a.normal.json", "Title", "", "normal", std::nullopt}}};
  ASSERT_TRUE(write_manifest(dir_, index));
  EXPECT_EQ(read("manifest.json"),
            "{\n"
            "  \"generated_with\": {\n"
            "    \"date\": \"2026-12-15\",\n"
            "    \"model\": \"claude-x\"\n"
            "  },\n"
            "  \"demos\": [\n"
            "    {\n"
            "      \"id\": \"a-b\",\n"
            "      \"file\": \"a-b.concise.staff.json\",\n"
            "      \"title\": \"T \\\"q\\\"\",\n"
            "      \"description\": \"d/e\",\n"
            "      \"verbosity\": \"concise\",\n"
            "      \"level\": \"staff\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"a\",\n"
            "      \"file\": \"a.normal.json\",\n"
            "      \"title\": \"Title\",\n"
            "      \"description\": \"\",\n"
            "      \"verbosity\": \"normal\"\n"
            "    }\n"
            "  ]\n"
            "}");

  // Empty list on one line; a shorter rewrite leaves nothing of the old content.
  ASSERT_TRUE(write_manifest(dir_, DemoIndex{{"2026-12-15", "m"}, {}}));
  EXPECT_EQ(
      read("manifest.json"),
      "{\n  \"generated_with\": {\n    \"date\": \"2026-12-15\",\n    \"model\": \"m\"\n  },\n  \"demos\": []\n}");
}

TEST_F(BrackenfoldOutput, AnswerEscapesAndEmptyLists) {
  nlohmann::ordered_json answer;
  answer["type"] = "coding";
  answer["code"] = "a\tb\nc\x1b\\d \xE2\x80\x94 /";
  answer["complexity"] = {
      {"time", "O(n)"}, {"time_explanation", "\b\f\r\x01"}, {"space", "O(1)"}, {"space_explanation", "\x7f"}};
  answer["edge_cases"] = nlohmann::ordered_json::array();
  answer["assumptions"] = nlohmann::ordered_json::array();
  answer["explanation"] = nlohmann::ordered_json::array();
  ASSERT_TRUE(write_json_file(dir_, "x.clean.json", answer));
  EXPECT_EQ(read("x.clean.json"),
            "{\n"
            "  \"type\": \"coding\",\n"
            "  \"code\": \"a\\tb\\nc\\u001b\\\\d \xE2\x80\x94 /\",\n"
            "  \"complexity\": {\n"
            "    \"time\": \"O(n)\",\n"
            "    \"time_explanation\": \"\\b\\f\\r\\u0001\",\n"
            "    \"space\": \"O(1)\",\n"
            "    \"space_explanation\": \"\x7f\"\n"
            "  },\n"
            "  \"edge_cases\": [],\n"
            "  \"assumptions\": [],\n"
            "  \"explanation\": []\n"
            "}");
}

TEST_F(BrackenfoldOutput, Failures) {
  const auto missing = dir_ / "nope";
  auto r = write_manifest(missing, DemoIndex{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to write " + (missing / "manifest.json").string() + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(missing));

  nlohmann::ordered_json bad = {{"code", std::string("\xff")}};
  auto s = write_json_file(dir_, "bad.json", bad);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().starts_with("Serialize error: ")) << s.error();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.json"));
}

// A write that cannot finish (a full disk: writes stop after 64 bytes) leaves the file that was
// there, or none, and no temporary file.
TEST_F(BrackenfoldOutput, WriteThatCannotFinishLeavesTheOldFileOrNone) {
  DemoIndex index{{"2026-12-15", "m"}, {{"a", "a.normal.json", std::string(200, 't'), "d", "normal", std::nullopt}}};
  ASSERT_TRUE(write_manifest(dir_, DemoIndex{{"2026-12-15", "old"}, {}}));
  const std::string before = read("manifest.json");
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(dir_ / "manifest.json").permissions() & perms::all,
            perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  struct Case {
    const char* file;
    std::optional<std::string> left;
  };
  for (const auto& c : {Case{"manifest.json", before}, Case{"a.normal.json", std::nullopt}}) {
    EXPECT_TRUE(testing::run_with_write_limit(64, [&] {
      auto r = write_json_file(dir_, c.file, core::json::write(index));
      return !r && r.error().starts_with("Failed to write " + (dir_ / c.file).string() + ": ");
    })) << c.file;
    if (c.left)
      EXPECT_EQ(read(c.file), *c.left);
    else
      EXPECT_FALSE(std::filesystem::exists(dir_ / c.file));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace tindrel::brackenfold
