// The page's font configuration as fontconfig itself reads it: a small user configuration in a
// scratch folder stands in for the system's, and each case is a family list after substitution.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "desktop/page_font_probe.hpp"
#include "desktop/page_fonts.hpp"

namespace tindrel::desktop {
namespace {

namespace fs = std::filesystem;
using Families = std::vector<std::string>;

// Like a system configuration: a family without a generic name gets sans-serif appended, the
// generics expand to installed faces, and the user prefers a face for one of the rare families
// and puts another of them first among the monospace faces.
constexpr const char* kUserConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias><family>Consolas</family><prefer><family>Fixture Mono</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>Menlo</family><family>Fixture Mono</family></prefer></alias>
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias><family>sans-serif</family><prefer><family>Fixture Sans</family></prefer></alias>
</fontconfig>
)";

class PageFonts : public testing::Test {
 protected:
  void SetUp() override {
    // A folder name that must be escaped to be named in the document.
    std::string tmpl = (fs::temp_directory_path() / "page fonts & <conf> XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "fonts.conf") << kUserConfig;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The family list fontconfig makes of a lookup of `family` under the page's configuration.
  static Families families(FcConfig* config, const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    Families out;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
      out.emplace_back(reinterpret_cast<const char*>(value));
    }
    FcPatternDestroy(pattern);
    return out;
  }

  static FcConfig* load(const std::optional<std::string>& user_file, const std::vector<SettledLookup>& settled = {}) {
    FcConfig* config = FcConfigCreate();
    const std::string doc = page_font_config(user_file, settled);
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(doc.c_str()), FcTrue)) {
      FcConfigDestroy(config);
      return nullptr;
    }
    return config;
  }

  fs::path dir_;
};

TEST_F(PageFonts, StacksSettleAtTheirFirstEntryWhileTheUsersRulesStillApply) {
  FcConfig* config = load((dir_ / "fonts.conf").string());
  ASSERT_NE(config, nullptr);
  struct Case {
    const char* family;
    Families want;
  };
  const Case cases[] = {
      // Stands for what follows it in the page's stack, expanded by the user's rules.
      {"ui-sans-serif", {"system-ui", "Fixture Sans", "sans-serif", "ui-sans-serif"}},
      // Asked for alone: only itself, so an absent one fails at once and a present one is found.
      {"Menlo", {"Menlo"}},
      {"ui-monospace", {"ui-monospace"}},
      {"Segoe UI Emoji", {"Segoe UI Emoji"}},
      // Any other family as the user's configuration makes it.
      {"DejaVu Sans", {"DejaVu Sans", "Fixture Sans", "sans-serif"}},
      {"monospace", {"Menlo", "Fixture Mono", "monospace"}},
  };
  for (const auto& c : cases) EXPECT_EQ(families(config, c.family), c.want) << c.family;
  // A rare family the user prefers a face for keeps that preference and its fallbacks.
  const Families consolas = families(config, "Consolas");
  ASSERT_GE(consolas.size(), 2u);
  EXPECT_EQ(consolas[0], "Fixture Mono");
  EXPECT_EQ(consolas[1], "Consolas");
  EXPECT_EQ(consolas.back(), "sans-serif");
  FcConfigDestroy(config);
}

TEST_F(PageFonts, ASettledLookupKeepsOnlyTheFamilyItFindsOnceTheUsersRulesHaveRun) {
  const std::vector<SettledLookup> settled = {
      {"ui-sans-serif", "Fixture Sans"}, {"Fixture Sans", "Fixture Sans"}, {"DejaVu Sans", "DejaVu Sans"}};
  FcConfig* config = load((dir_ / "fonts.conf").string(), settled);
  ASSERT_NE(config, nullptr);
  struct Case {
    const char* family;
    Families want;
  };
  const Case cases[] = {
      {"ui-sans-serif", {"Fixture Sans"}},
      {"Fixture Sans", {"Fixture Sans"}},
      {"DejaVu Sans", {"DejaVu Sans"}},
      // Lookups not settled, also those whose lists begin with a settled family, stay whole.
      {"sans-serif", {"Fixture Sans", "sans-serif"}},
      {"monospace", {"Menlo", "Fixture Mono", "monospace"}},
  };
  for (const auto& c : cases) EXPECT_EQ(families(config, c.family), c.want) << c.family;
  // The user's preference for a rare family still comes first.
  EXPECT_EQ(families(config, "Consolas").at(0), "Fixture Mono");
  FcConfigDestroy(config);
}

// The system's DejaVu faces (fonts-dejavu-core) under a small configuration of the test's own.
// The package holds only the book and bold faces on some releases: the bold face is given a
// second family name of its own here, as the extra faces of the family have theirs.
class SettledLookups : public PageFonts {
 protected:
  fs::path cache_ = fs::temp_directory_path() / ("tindrel-settled-lookups-" + std::to_string(getpid()));
  void TearDown() override {
    fs::remove_all(cache_);
    PageFonts::TearDown();
  }
  static constexpr const char* kBoldFaceFamily = R"(<match target="scan">
  <test name="family"><string>DejaVu Sans</string></test><test name="weight"><const>bold</const></test>
  <edit name="family" mode="append"><string>DejaVu Sans Heavy</string></edit></match>
)";
  // The scratch folder's name would need escaping: the cache goes into a plain one.
  FcConfig* with_rules(const std::string& rules) {
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>" +
        cache_.string() + "</cachedir>\n" + kBoldFaceFamily + rules + "</fontconfig>\n";
    FcConfig* config = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(doc.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
      FcConfigDestroy(config);
      return nullptr;
    }
    return config;
  }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(SettledLookups, AreTheLookupsWhoseFamilyAloneFindsTheSameFace) {
  constexpr const char* kGenerics = R"(
<alias binding="strong"><family>ui-sans-serif</family><prefer><family>system-ui</family></prefer></alias>
<alias><family>system-ui</family><prefer><family>DejaVu Sans</family></prefer></alias>
<alias><family>sans-serif</family><prefer><family>Missing Sans</family><family>DejaVu Sans</family></prefer></alias>
<alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
)";
  const Pairs all = {{"ui-sans-serif", "DejaVu Sans"},        {"system-ui", "DejaVu Sans"},
                     {"sans-serif", "DejaVu Sans"},           {"monospace", "DejaVu Sans Mono"},
                     {"DejaVu Serif", "DejaVu Serif"},        {"DejaVu Sans", "DejaVu Sans"},
                     {"DejaVu Sans Mono", "DejaVu Sans Mono"}};
  Pairs without_dejavu_sans = all;
  std::erase(without_dejavu_sans, std::pair<std::string, std::string>{"DejaVu Sans", "DejaVu Sans"});
  struct Case {
    const char* what;
    std::string rules;
    Pairs want;
  };
  const Case cases[] = {
      // The faces' own families are asked for too, as WebKit does once it has found them.
      {"generics, a face named directly and the faces found", kGenerics, all},
      // A fallback naming another face of the family picks that face among the family's at
      // any weight: the whole list finds the bold face, the family alone the book one.
      {"a fallback that changes the face", std::string(kGenerics) + R"(
<match target="pattern"><test name="family" qual="first"><string>DejaVu Sans</string></test>
  <edit name="family" mode="append" binding="weak"><string>DejaVu Sans Heavy</string></edit></match>
)",
       without_dejavu_sans},
      // An absent family finds another one, which WebKit does not take for it.
      {"an absent family",
       std::string(kGenerics) +
           "<alias><family>Missing Serif</family><prefer><family>DejaVu Serif</family></prefer></alias>\n",
       all},
  };
  const char* names[] = {"ui-sans-serif", "system-ui", "sans-serif", "monospace", "DejaVu Serif", "Missing Serif"};
  for (const auto& c : cases) {
    FcConfig* config = with_rules(c.rules);
    ASSERT_NE(config, nullptr) << c.what;
    Pairs found;
    for (const auto& s : settled_lookups(config, names)) found.emplace_back(s.asked, s.family);
    EXPECT_EQ(found, c.want) << c.what;
    FcConfigDestroy(config);
  }
}

TEST_F(PageFonts, WithoutFontconfigFileTheDefaultConfigurationIsIncludedFromTheSearchPath) {
  const char* old = getenv("FONTCONFIG_PATH");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("FONTCONFIG_PATH", dir_.c_str(), 1);
  FcConfig* config = load(std::nullopt);
  if (saved) {
    setenv("FONTCONFIG_PATH", saved->c_str(), 1);
  } else {
    unsetenv("FONTCONFIG_PATH");
  }
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(families(config, "DejaVu Sans"), (Families{"DejaVu Sans", "Fixture Sans", "sans-serif"}));
  FcConfigDestroy(config);
}

}  // namespace
}  // namespace tindrel::desktop
