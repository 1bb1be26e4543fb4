// Another X client for the end-to-end tests and the hotkey benchmark.
//   grab MASK KEYSYM [all|plain|lock]  grabs a key combination on the root window as a second
//       program would and keeps it until stdin closes; prints "GRABBED", or "REFUSED <code>"
//       and exits 3. all: also the CapsLock/NumLock variants; plain: MASK only; lock: MASK|Lock.
//   pixel X Y   prints the root window's pixel at X,Y as rrggbb
//   shot FILE   writes the whole screen to FILE as a binary PPM image
//   press MASK KEYSYM   for every line read from stdin, presses and releases the combination
//       through the XTEST extension and prints the wall-clock time (ms) at which the key
//       press was sent.
//   root RRGGBB   paints the root window's background in that colour (24-bit TrueColor), as
//       xsetroot -solid does
//   close WINDOW   asks the window to close as a window manager's close button does (a
//       WM_DELETE_WINDOW message); the window decides what happens.
//   damage WINDOW   until stdin closes, prints the wall-clock time (ms) at which each drawing
//       into the window (or its children) was reported, once per burst: the frames the user sees.
// MASK: X modifier bits (Ctrl|Alt = 12); KEYSYM: a number (0x66 = f).
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_connection_t* conn = nullptr;
xcb_window_t root = 0;

xcb_keycode_t keycode_of(xcb_keysym_t keysym) {
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  xcb_keycode_t code = codes ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  if (code == 0) {
    std::fprintf(stderr, "no key for keysym 0x%x\n", keysym);
    std::exit(2);
  }
  return code;
}

int grab(std::uint16_t mask, xcb_keysym_t keysym, const std::string& variants) {
  xcb_keycode_t code = keycode_of(keysym);
  std::vector<std::uint16_t> masks;
  if (variants == "plain") {
    masks = {mask};
  } else if (variants == "lock") {
    masks = {static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK)};
  } else {
    masks = {mask, static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK),
             static_cast<std::uint16_t>(mask | XCB_MOD_MASK_2),
             static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)};
  }
  std::vector<xcb_void_cookie_t> cookies;
  for (auto m : masks)
    cookies.push_back(xcb_grab_key_checked(conn, 0, root, m, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  int refused = 0;
  for (auto cookie : cookies) {
    if (xcb_generic_error_t* e = xcb_request_check(conn, cookie)) {
      if (!refused) refused = e->error_code;
      std::free(e);
    }
  }
  if (refused) {
    std::printf("REFUSED %d\n", refused);
    return 3;
  }
  std::printf("GRABBED\n");
  std::fflush(stdout);
  char buf[64];
  while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
  }
  return 0;
}

int pixel(int x, int y) {
  auto* reply = xcb_get_image_reply(conn,
                                    xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                                                  static_cast<std::int16_t>(y), 1, 1, ~0u),
                                    nullptr);
  if (!reply || xcb_get_image_data_length(reply) < 3) {
    std::fprintf(stderr, "cannot read the screen\n");
    return 2;
  }
  const std::uint8_t* p = xcb_get_image_data(reply);  // 24/32-bit TrueColor: B, G, R
  std::printf("%02x%02x%02x\n", p[2], p[1], p[0]);
  std::free(reply);
  return 0;
}

int shot(const char* file) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  auto* reply = xcb_get_image_reply(conn,
                                    xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, screen->width_in_pixels,
                                                  screen->height_in_pixels, ~0u),
                                    nullptr);
  std::size_t pixels = std::size_t(screen->width_in_pixels) * screen->height_in_pixels;
  if (!reply || std::size_t(xcb_get_image_data_length(reply)) < pixels * 4) {
    std::fprintf(stderr, "cannot read the screen\n");
    return 2;
  }
  std::FILE* out = std::fopen(file, "wb");
  if (!out) return 2;
  std::fprintf(out, "P6\n%d %d\n255\n", screen->width_in_pixels, screen->height_in_pixels);
  const std::uint8_t* p = xcb_get_image_data(reply);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t rgb[3] = {p[4 * i + 2], p[4 * i + 1], p[4 * i]};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
  std::free(reply);
  return 0;
}

// XTEST FakeInput (extension request 2), built by hand so the helper needs only libxcb.
xcb_extension_t xtest_extension = {"XTEST", 0};

struct FakeInput {
  std::uint8_t major_opcode = 0, minor_opcode = 2;
  std::uint16_t length = 0;
  std::uint8_t type = 0, detail = 0;
  std::uint8_t pad0[2] = {};
  std::uint32_t time = 0;
  xcb_window_t root_window = 0;
  std::uint8_t pad1[8] = {};
  std::int16_t root_x = 0, root_y = 0;
  std::uint8_t pad2[7] = {};
  std::uint8_t device = 0;
};
static_assert(sizeof(FakeInput) == 36);

void fake(std::uint8_t type, xcb_keycode_t code, xcb_window_t at = XCB_NONE, std::int16_t x = 0, std::int16_t y = 0) {
  FakeInput request;
  request.type = type;
  request.detail = code;
  request.root_window = at;
  request.root_x = x;
  request.root_y = y;
  struct iovec parts[4] = {};
  parts[2].iov_base = &request;
  parts[2].iov_len = sizeof request;
  xcb_protocol_request_t info = {2, &xtest_extension, 2, 1};
  xcb_send_request(conn, 0, parts + 2, &info);
}

int press(std::uint16_t mask, xcb_keysym_t keysym) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xtest_extension);
  if (!ext || !ext->present) {
    std::fprintf(stderr, "the display has no XTEST\n");
    return 2;
  }
  std::vector<xcb_keycode_t> modifiers;
  if (mask & XCB_MOD_MASK_CONTROL) modifiers.push_back(keycode_of(0xffe3));  // Control_L
  if (mask & XCB_MOD_MASK_1) modifiers.push_back(keycode_of(0xffe9));        // Alt_L
  if (mask & XCB_MOD_MASK_SHIFT) modifiers.push_back(keycode_of(0xffe1));    // Shift_L
  xcb_keycode_t key = keycode_of(keysym);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    for (auto m : modifiers) fake(XCB_KEY_PRESS, m);
    fake(XCB_KEY_PRESS, key);
    xcb_flush(conn);
    auto sent = std::chrono::system_clock::now().time_since_epoch();
    fake(XCB_KEY_RELEASE, key);
    for (auto m : modifiers) fake(XCB_KEY_RELEASE, m);
    xcb_flush(conn);
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(sent).count());
    std::fflush(stdout);
  }
  return 0;
}

// One left click at a point of the screen for each line read, reporting the wall-clock time the
// press was sent: a click's delay is measured from there, not from the event's own time stamp.
int click(std::int16_t x, std::int16_t y) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xtest_extension);
  if (!ext || !ext->present) {
    std::fprintf(stderr, "the display has no XTEST\n");
    return 2;
  }
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    fake(XCB_MOTION_NOTIFY, 0, root, x, y);
    fake(XCB_BUTTON_PRESS, 1);
    xcb_flush(conn);
    auto sent = std::chrono::system_clock::now().time_since_epoch();
    fake(XCB_BUTTON_RELEASE, 1);
    xcb_flush(conn);
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(sent).count());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

xcb_atom_t atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

int close_window(xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("WM_PROTOCOLS");
  message.data.data32[0] = atom("WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  auto cookie = xcb_send_event_checked(conn, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                       reinterpret_cast<const char*>(&message));
  if (xcb_generic_error_t* e = xcb_request_check(conn, cookie)) {
    std::fprintf(stderr, "cannot send to window 0x%x: error %d\n", window, e->error_code);
    std::free(e);
    return 2;
  }
  return 0;
}

int root_colour(std::uint32_t rgb) {
  xcb_change_window_attributes(conn, root, XCB_CW_BACK_PIXEL, &rgb);
  xcb_clear_area(conn, 0, root, 0, 0, 0, 0);
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
  return 0;
}

// A damage object on the window, reset after each report: the next drawing reports again.
int watch_damage(xcb_window_t window) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_damage_id);
  if (!ext || !ext->present) {
    std::fprintf(stderr, "no DAMAGE extension\n");
    return 2;
  }
  std::free(xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr));
  xcb_damage_damage_t damage = xcb_generate_id(conn);
  auto cookie = xcb_damage_create_checked(conn, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  if (xcb_generic_error_t* e = xcb_request_check(conn, cookie)) {
    std::fprintf(stderr, "cannot watch window 0x%x: error %d\n", window, e->error_code);
    std::free(e);
    return 2;
  }
  std::printf("WATCHING\n");
  std::fflush(stdout);
  pollfd fds[] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  while (true) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) {
      if ((ev->response_type & 0x7F) == ext->first_event + XCB_DAMAGE_NOTIFY) {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        xcb_damage_subtract(conn, damage, XCB_NONE, XCB_NONE);
        xcb_flush(conn);
        std::printf("%.3f\n", std::chrono::duration<double, std::milli>(now).count());
        std::fflush(stdout);
      }
      std::free(ev);
    }
    if (xcb_connection_has_error(conn)) return 2;
    if (poll(fds, 2, -1) < 0) return 2;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  xcb_damage_destroy(conn, damage);
  return 0;
}

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  int screen_number = 0;
  conn = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(conn)) {
    std::fprintf(stderr, "cannot connect to the display\n");
    return 2;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
  root = it.data->root;
  auto number = [&](int i) { return std::strtoul(argv[i], nullptr, 0); };
  int rc = 2;
  if (mode == "grab" && argc >= 4) {
    rc = grab(static_cast<std::uint16_t>(number(2)), static_cast<xcb_keysym_t>(number(3)), argc > 4 ? argv[4] : "all");
  } else if (mode == "pixel" && argc >= 4) {
    rc = pixel(static_cast<int>(number(2)), static_cast<int>(number(3)));
  } else if (mode == "shot" && argc >= 3) {
    rc = shot(argv[2]);
  } else if (mode == "root" && argc >= 3) {
    rc = root_colour(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16)));
  } else if (mode == "close" && argc >= 3) {
    rc = close_window(static_cast<xcb_window_t>(number(2)));
  } else if (mode == "damage" && argc >= 3) {
    rc = watch_damage(static_cast<xcb_window_t>(number(2)));
  } else if (mode == "press" && argc >= 4) {
    rc = press(static_cast<std::uint16_t>(number(2)), static_cast<xcb_keysym_t>(number(3)));
  } else if (mode == "click" && argc >= 4) {
    rc = click(static_cast<std::int16_t>(number(2)), static_cast<std::int16_t>(number(3)));
  } else {
    std::fprintf(
        stderr,
        "usage: %s grab MASK KEYSYM [all|plain|lock] | pixel X Y | shot FILE | root RRGGBB | press MASK KEYSYM | click X Y | close WINDOW | damage WINDOW\n",
        argv[0]);
  }
  std::fflush(stdout);
  xcb_disconnect(conn);
  return rc;
}
