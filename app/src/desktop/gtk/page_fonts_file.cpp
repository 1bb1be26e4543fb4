#include "desktop/gtk/page_fonts_file.hpp"

#include <glib.h>

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/ranges.h>

#include "core/log.hpp"
#include "desktop/page_font_probe.hpp"
#include "desktop/page_fonts.hpp"

namespace tindrel::desktop::gtk {
namespace {

constexpr const char* kVariable = "FONTCONFIG_FILE";

struct UserFontConfig {
  bool replaced = false;
  std::optional<std::string> file;
};

// Set once, before any other thread exists; read when a program is started from here.
UserFontConfig& user_font_config() {
  static UserFontConfig config;
  return config;
}

std::jthread& settling() {
  static std::jthread thread;
  return thread;
}

bool write_file(const std::string& path, const std::string& doc) {
  GError* error = nullptr;
  // Written whole under a temporary name, then renamed: a copy starting meanwhile reads one or the other.
  if (g_file_set_contents(path.c_str(), doc.c_str(), static_cast<gssize>(doc.size()), &error)) return true;
  core::log::target("tindrel_app_lib::desktop")
      .warn("Font configuration not written: {}", error ? error->message : path);
  if (error) g_error_free(error);
  return false;
}

// Under a configuration of its own, read from the document just written, so GTK's is untouched.
void write_settled(std::string path, std::optional<std::string> user, std::string doc) {
  FcConfig* config = FcConfigCreate();
  if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(doc.c_str()), FcFalse) &&
      FcConfigBuildFonts(config)) {
    const auto settled = settled_lookups(config, kPageSettlingFamilies);
    if (!settled.empty()) {
      std::vector<std::string> found;
      for (const auto& s : settled) found.push_back(s.asked + " -> " + s.family);
      core::log::target("tindrel_app_lib::desktop").debug("Page fonts settle: {}", fmt::join(found, ", "));
      write_file(path, page_font_config(user, settled));
    }
  }
  FcConfigDestroy(config);
}

}  // namespace

void use_page_font_config(const std::string& identifier) {
  // The runtime folder, or the cache folder where there is none.
  const char* dir = g_get_user_runtime_dir();
  if (!dir || !*dir) return;
  g_mkdir_with_parents(dir, 0700);
  gchar* path = g_build_filename(dir, (identifier + ".fonts.conf").c_str(), nullptr);
  const char* current = std::getenv(kVariable);
  // Set but empty: fontconfig reads no configuration at all, and neither shall this.
  if (current && !*current) {
    g_free(path);
    return;
  }
  std::optional<std::string> user = current ? std::optional<std::string>(current) : std::nullopt;
  // Started by a copy of this program: the file is already in place and includes the user's.
  if (user && *user == path) {
    g_free(path);
    return;
  }
  std::string doc = page_font_config(user);
  if (write_file(path, doc)) {
    user_font_config() = UserFontConfig{true, user};
    g_setenv(kVariable, path, TRUE);
    settling() = std::jthread(write_settled, std::string(path), user, std::move(doc));
  }
  g_free(path);
}

void await_page_font_config() {
  if (settling().joinable()) settling().join();
}

void give_user_font_config(GAppLaunchContext* context) {
  const auto& user = user_font_config();
  if (!user.replaced) return;
  if (user.file) {
    g_app_launch_context_setenv(context, kVariable, user.file->c_str());
  } else {
    g_app_launch_context_unsetenv(context, kVariable);
  }
}

}  // namespace tindrel::desktop::gtk
