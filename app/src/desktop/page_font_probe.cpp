#include "desktop/page_font_probe.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tindrel::desktop {
namespace {

// The weights and slants the page's text uses (CSS 400 to 800, italic at 400). The program
// starts while this runs: each check costs two matches.
struct Style {
  int weight;
  int slant;
};
constexpr Style kStyles[] = {{FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},   {FC_WEIGHT_MEDIUM, FC_SLANT_ROMAN},
                             {FC_WEIGHT_DEMIBOLD, FC_SLANT_ROMAN},  {FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
                             {FC_WEIGHT_EXTRABOLD, FC_SLANT_ROMAN}, {FC_WEIGHT_REGULAR, FC_SLANT_ITALIC}};

const FcChar8* fc_text(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

// A lookup as WebKit makes it, after the configuration's substitutions.
FcPattern* configured_lookup(FcConfig* config, const char* family) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, fc_text(family));
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  FcPatternAddInteger(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  return p;
}

// The substituted lookup in another style. Substituted once: rules that test the weight or
// slant of a lookup are rare, and each lookup costs about 0.3 ms.
FcPattern* restyled(FcPattern* lookup, Style style) {
  FcPattern* p = FcPatternDuplicate(lookup);
  FcPatternDel(p, FC_WEIGHT);
  FcPatternDel(p, FC_SLANT);
  FcPatternAddInteger(p, FC_WEIGHT, style.weight);
  FcPatternAddInteger(p, FC_SLANT, style.slant);
  return p;
}

struct Face {
  std::string file;
  int index = 0;
  std::string family;
  bool operator==(const Face& o) const { return file == o.file && index == o.index; }
};

std::optional<Face> face_of(FcConfig* config, FcPattern* lookup) {
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, lookup, &result);
  if (!match) return std::nullopt;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0;
  std::optional<Face> face;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    face = Face{reinterpret_cast<const char*>(file), index, reinterpret_cast<const char*>(family)};
  }
  FcPatternDestroy(match);
  return face;
}

std::optional<std::string> family_found(FcConfig* config, FcPattern* lookup) {
  auto face = face_of(config, lookup);
  if (!face) return std::nullopt;
  return std::move(face->family);
}

// Names WebKit takes any face for.
bool generic(std::string_view name) {
  return name == "sans-serif" || name == "serif" || name == "monospace" || name == "system-ui";
}

// The family alone finds what the whole list finds, in every style.
bool settles_alone(FcConfig* config, FcPattern* lookup, const std::string& family) {
  for (Style style : kStyles) {
    FcPattern* full = restyled(lookup, style);
    FcPattern* alone = FcPatternDuplicate(full);
    FcPatternDel(alone, FC_FAMILY);
    FcPatternAddString(alone, FC_FAMILY, fc_text(family.c_str()));
    const auto a = face_of(config, full);
    const auto b = face_of(config, alone);
    FcPatternDestroy(alone);
    FcPatternDestroy(full);
    if (!a || !b || !(*a == *b) || a->family != family) return false;
  }
  return true;
}

}  // namespace

std::vector<SettledLookup> settled_lookups(FcConfig* config, std::span<const char* const> names) {
  std::vector<std::string> asked(names.begin(), names.end());
  std::vector<SettledLookup> out;
  FcPattern* system_ui_lookup = configured_lookup(config, "system-ui");
  const auto system_ui = family_found(config, system_ui_lookup);
  FcPatternDestroy(system_ui_lookup);
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const std::string name = asked[i];
    FcPattern* lookup = configured_lookup(config, name.c_str());
    auto family = family_found(config, lookup);
    const bool taken = family && (*family == name || generic(name) || (name == "ui-sans-serif" && family == system_ui));
    const bool settles = taken && settles_alone(config, lookup, *family);
    FcPatternDestroy(lookup);
    if (!settles) continue;
    // WebKit also asks for the face's family by its own name.
    if (std::ranges::find(asked, *family) == asked.end()) asked.push_back(*family);
    out.push_back({name, std::move(*family)});
  }
  return out;
}

}  // namespace tindrel::desktop
