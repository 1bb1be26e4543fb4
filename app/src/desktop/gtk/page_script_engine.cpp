#include "desktop/gtk/page_script_engine.hpp"

#include <glib.h>

#include <string>

namespace tindrel::desktop::gtk {
namespace {

// The engine's whole-heap collections. Its generational mode collects the young objects only
// and leaves the whole-heap collection to a timer paced by how much the last one freed; its
// first, at start-up, frees nothing (the heap grows while the page loads), and from then on the
// timer never fires. Every answer's garbage that outlived a young collection (the steps' views,
// the diagrams' layout, and with their wrappers the removed elements they hold) stayed resident
// until the heap reached about twice the young generation, 3 MB more each answer. Without the
// young-only mode each collection is whole; the heap's live part is 13-18 MB, so one takes
// 10-20 ms, about as long as a young one took here.
// The pace: the timer's wait, once the page stops allocating, grows the less it allocated; at
// this pace it fires within about half a second of the last allocation, still spending at most
// the engine's 5 % of the time on it.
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
