#pragma once
// How the page's script engine collects its heap, set through the environment its web process
// inherits (the engine reads its settings from JSC_ variables as it starts).
#include <gio/gio.h>

#include <functional>
#include <vector>

namespace tindrel::desktop::gtk {

struct EngineSetting {
  const char* name;
  const char* value;
};

// The engine's settings this program gives the web process, less those the user set
// (`user_set` tells whether a variable is in the user's environment).
std::vector<EngineSetting> engine_settings_to_set(const std::function<bool(const char*)>& user_set);

// Call while the process has one thread, before any web process starts. A value the user set
// is kept.
void pace_page_collections();

// A program started from here (the browser for a link) gets the environment without them.
void give_user_script_engine(GAppLaunchContext* context);

}  // namespace tindrel::desktop::gtk
