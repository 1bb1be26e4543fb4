#include "desktop/gtk/page_script_engine.hpp"

#include <glib.h>

#include <string>

namespace tindrel::desktop::gtk {
namespace {

// The engine's whole-heap collections. In its generational mode it collects the young objects
// and leaves the whole heap to a timer paced by how much the last whole collection freed; the
// first one, while the page loads, frees nothing (the heap grows meanwhile), and the engine's
// log shows only young collections after it. What outlived a young collection (a step's views,
// the diagrams' layout, and through their wrappers the removed elements of earlier answers)
// stayed: the heap after each collection went from 17 to 42 MB over 10 design answers.
// Without that mode every collection is whole: 13-18 MB stay live, and one takes about as long
// as a young one did here, as the typewriter's steps show.
// The pace is the timer's for when the page stops allocating (the engine's own waits many
// seconds after a quiet page's last allocation).
constexpr EngineSetting kSettings[] = {
    {"JSC_useGenerationalGC", "false"},
    {"JSC_percentCPUPerMBForFullTimer", "0.01"},
};

std::vector<std::string>& set_here() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

std::vector<EngineSetting> engine_settings_to_set(const std::function<bool(const char*)>& user_set) {
  std::vector<EngineSetting> out;
  for (const auto& setting : kSettings) {
    if (!user_set(setting.name)) out.push_back(setting);
  }
  return out;
}

void pace_page_collections() {
  for (const auto& setting : engine_settings_to_set([](const char* name) { return g_getenv(name) != nullptr; })) {
    if (g_setenv(setting.name, setting.value, FALSE)) set_here().emplace_back(setting.name);
  }
}

void give_user_script_engine(GAppLaunchContext* context) {
  for (const auto& name : set_here()) g_app_launch_context_unsetenv(context, name.c_str());
}

}  // namespace tindrel::desktop::gtk
