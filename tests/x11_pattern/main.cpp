// Shows one pattern window for end-to-end tests and prints its id; runs until stdin closes.
//   tindrel_x11_pattern X Y WIDTH HEIGHT TAG TITLE [--latin1 HEXBYTES] [--unmapped]
// TITLE goes to _NET_WM_NAME; --latin1 sets WM_NAME from hex bytes instead (no _NET_WM_NAME).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pattern_window.hpp"

using namespace tindrel::x11_pattern;

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT TAG TITLE [--latin1 HEX] [--unmapped]\n", argv[0]);
    return 2;
  }
  PatternSpec s;
  s.x = static_cast<std::int16_t>(std::atoi(argv[1]));
  s.y = static_cast<std::int16_t>(std::atoi(argv[2]));
  s.width = static_cast<std::uint16_t>(std::atoi(argv[3]));
  s.height = static_cast<std::uint16_t>(std::atoi(argv[4]));
  s.tag = static_cast<std::uint8_t>(std::atoi(argv[5]));
  s.net_wm_name = argv[6];
  for (int i = 7; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--unmapped") s.map = false;
    if (a == "--latin1" && i + 1 < argc) {
      std::string hex = argv[++i];
      s.net_wm_name.clear();
      for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
        s.wm_name += static_cast<char>(std::strtol(hex.substr(k, 2).c_str(), nullptr, 16));
      }
    }
  }
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
  xcb_window_t w = create_pattern_window(c, *it.data, s);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has it all
  std::printf("%u\n", w);
  std::fflush(stdout);
  char buf[64];
  while (read(0, buf, sizeof buf) > 0) {
  }
  xcb_disconnect(c);
  return 0;
}
