// Another X client for the end-to-end tests: grabs one key combination on the root window the
// way a second program would, says so on stdout, and keeps the grab until stdin closes.
// Usage: x11_grab_holder MODIFIER_MASK KEYSYM [all|plain|lock]
//   MODIFIER_MASK: X modifier bits (Ctrl|Alt = 12); KEYSYM: hex (0x77 = w)
//   all: also the CapsLock/NumLock variants; plain: only the mask itself; lock: mask|CapsLock
// Prints "GRABBED" or "REFUSED <error code>", exits 0 / 3.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODIFIER_MASK KEYSYM [all|plain|lock]\n", argv[0]);
    return 2;
  }
  auto mask = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 0));
  auto keysym = static_cast<xcb_keysym_t>(std::strtoul(argv[2], nullptr, 0));
  std::string variants = argc > 3 ? argv[3] : "all";

  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "cannot connect to the display\n");
    return 2;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
  xcb_window_t root = it.data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  if (!codes || codes[0] == XCB_NO_SYMBOL) {
    std::fprintf(stderr, "no key for keysym 0x%x\n", keysym);
    return 2;
  }
  std::vector<std::uint16_t> masks;
  if (variants == "plain") masks = {mask};
  else if (variants == "lock") masks = {static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK)};
  else masks = {mask, static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK), static_cast<std::uint16_t>(mask | XCB_MOD_MASK_2),
                static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)};
  std::vector<xcb_void_cookie_t> cookies;
  for (auto m : masks) {
    cookies.push_back(xcb_grab_key_checked(c, 0, root, m, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  int refused = 0;
  for (auto cookie : cookies) {
    if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
      if (!refused) refused = e->error_code;
      std::free(e);
    }
  }
  std::free(codes);
  if (refused) {
    std::printf("REFUSED %d\n", refused);
    std::fflush(stdout);
    return 3;
  }
  std::printf("GRABBED\n");
  std::fflush(stdout);
  char buf[64];
  while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
  }
  xcb_key_symbols_free(symbols);
  xcb_disconnect(c);
  return 0;
}
