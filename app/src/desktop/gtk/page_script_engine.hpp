#pragma once
// How often the page's script engine collects its whole heap, set through the environment its
// web process inherits (the engine reads its settings from JSC_ variables as it starts).
#include <gio/gio.h>

namespace tindrel::desktop::gtk {

// Call while the process has one thread, before any web process starts. A value the user set
// is kept.
void pace_page_collections();

// A program started from here (the browser for a link) gets the environment without it.
void give_user_script_engine(GAppLaunchContext* context);

}  // namespace tindrel::desktop::gtk
