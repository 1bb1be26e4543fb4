#include "desktop/page_fonts.hpp"

#include <fmt/format.h>

#include <string_view>

namespace tindrel::desktop {
namespace {

std::string xml_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Marks a lookup of the family alone, before any rule has added to it.
constexpr std::string_view kAloneMark = "tindrel-lookup-of-one";
// The family a lookup asked for alone, kept in a property of its own: matching ignores it and
// the user's rules, which test the family list, see the lookup as before.
constexpr std::string_view kAskedAlone = "tindrel-asked-alone";

}  // namespace

std::string page_font_config(const std::optional<std::string>& user_file, std::span<const SettledLookup> settled) {
  std::string doc =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<!-- Written by the program at each start for its own processes. -->\n"
      "<fontconfig>\n";
  // Before any rule has added to the lookup.
  for (const auto& lookup : settled) {
    doc += fmt::format(
        "  <match target=\"pattern\">\n"
        "    <test name=\"family\" qual=\"all\"><string>{0}</string></test>\n"
        "    <edit name=\"{1}\" mode=\"assign\"><string>{0}</string></edit>\n"
        "  </match>\n",
        xml_text(lookup.asked), kAskedAlone);
  }
  doc +=
      "  <match target=\"pattern\">\n"
      "    <test name=\"family\"><string>ui-sans-serif</string></test>\n"
      "    <edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>system-ui</string><string>sans-serif</string></edit>\n"
      "  </match>\n";
  for (const char* family : kRarelyInstalled) {
    doc += fmt::format(
        "  <match target=\"pattern\">\n"
        "    <test name=\"family\" qual=\"all\"><string>{0}</string></test>\n"
        "    <edit name=\"family\" mode=\"append_last\" binding=\"weak\"><string>{1}</string></edit>\n"
        "  </match>\n",
        xml_text(family), kAloneMark);
  }
  // A relative name resolves as FONTCONFIG_FILE's own does, through fontconfig's search path.
  doc += fmt::format("  <include ignore_missing=\"no\">{}</include>\n", xml_text(user_file.value_or("fonts.conf")));
  for (const char* family : kRarelyInstalled) {
    doc += fmt::format(
        "  <match target=\"pattern\">\n"
        "    <test name=\"family\" qual=\"first\"><string>{0}</string></test>\n"
        "    <test name=\"family\"><string>{1}</string></test>\n"
        "    <edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>{0}</string></edit>\n"
        "  </match>\n",
        xml_text(family), kAloneMark);
  }
  for (const auto& lookup : settled) {
    doc += fmt::format(
        "  <match target=\"pattern\">\n"
        "    <test name=\"{2}\"><string>{0}</string></test>\n"
        "    <edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>{1}</string></edit>\n"
        "  </match>\n",
        xml_text(lookup.asked), xml_text(lookup.family), kAskedAlone);
  }
  doc += "</fontconfig>\n";
  return doc;
}

}  // namespace tindrel::desktop
