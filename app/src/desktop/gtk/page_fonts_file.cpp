#include "desktop/gtk/page_fonts_file.hpp"

#include <glib.h>

#include <cstdlib>
#include <optional>

#include "core/log.hpp"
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
  GError* error = nullptr;
  // Written whole under a temporary name, then renamed: a copy starting meanwhile reads one or the other.
  if (g_file_set_contents(path, doc.c_str(), static_cast<gssize>(doc.size()), &error)) {
    user_font_config() = UserFontConfig{true, user};
    g_setenv(kVariable, path, TRUE);
  } else {
    core::log::target("tindrel_app_lib::desktop").warn("Font configuration not written: {}", error ? error->message : path);
    if (error) g_error_free(error);
  }
  g_free(path);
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
