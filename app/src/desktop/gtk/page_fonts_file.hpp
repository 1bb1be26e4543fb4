#pragma once
// The page's font configuration (desktop/page_fonts.hpp) as the program's own: written into the
// user's runtime folder and named by FONTCONFIG_FILE for this process and the web processes it
// starts. The user's own fontconfig files are only read, through the configuration's include.
#include <gio/gio.h>

#include <string>

namespace tindrel::desktop::gtk {

// Call before GTK or the web engine reads any font, while the process has one thread. Where the
// file cannot be written, fontconfig reads the user's configuration as before.
// The file is written at once; a second thread then asks fontconfig which families the page
// settles on and writes it again with them (page_font_config's `settled`).
void use_page_font_config(const std::string& identifier);

// Waits for that second writing: call before a page's web process starts. Before it, GTK reads either
// file, and both lead each lookup to the same face.
void await_page_font_config();

// A program started from here (the browser for a link) gets the FONTCONFIG_FILE this program was
// started with, or none.
void give_user_font_config(GAppLaunchContext* context);

}  // namespace tindrel::desktop::gtk
