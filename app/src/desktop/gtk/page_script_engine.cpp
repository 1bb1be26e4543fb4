#include "desktop/gtk/page_script_engine.hpp"

#include <glib.h>

namespace tindrel::desktop::gtk {
namespace {

// The engine collects the whole heap on a timer whose wait, once the page stops allocating,
// grows the less it allocated: after an answer that is many seconds, while the garbage of the
// typewriter's steps and the diagrams' layout (20 MB and more) stays resident. A collection
// takes 10-20 ms; at this pace the timer fires within about half a second of the last
// allocation, still spending at most the engine's 5 % of the time on it.
constexpr const char* kVariable = "JSC_percentCPUPerMBForFullTimer";
constexpr const char* kPace = "0.01";

bool& set_here() {
  static bool set = false;
  return set;
}

}  // namespace

void pace_page_collections() {
  if (g_getenv(kVariable)) return;
  set_here() = g_setenv(kVariable, kPace, FALSE);
}

void give_user_script_engine(GAppLaunchContext* context) {
  if (set_here()) g_app_launch_context_unsetenv(context, kVariable);
}

}  // namespace tindrel::desktop::gtk
