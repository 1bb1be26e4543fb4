/*
 * Turns key combinations into passive grabs on the root window and the server's key events back
 * into calls of the registered handlers. Registering resolves a key symbol to keycodes and grabs
 * them once for each state of the lock keys; dispatch drains the connection, matches a press by
 * keycode and modifiers, a release by keycode alone, and then calls the handler. The two sides
 * share the grab table under grabs_mutex, which is let go before a handler runs. Waiting for a
 * server reply can leave key events in the client's queue, so registering and unregistering also
 * signal an eventfd that the owner's loop watches.
 */
#include "platform/x11/shortcuts.hpp"

#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The header names a member `explicit`, a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tindrel::platform {
namespace {

// The core protocol's error code for a key grab that another client already owns.
constexpr std::uint8_t kBadAccess = 10;

// One keycode of a registered combination. The mask leaves out the lock keys, so a single entry
// stands for all the grabbed lock variants, and the keycodes of one combination share a handler.
struct Grab {
  xcb_keycode_t keycode;
  std::uint16_t mask;
  std::shared_ptr<KeyHandler> handler;
  // Set by the first press and cleared by the release: it silences key repeat and tells
  // unregister_all which handlers are still owed a release.
  bool held = false;
};

// Owner of a malloc'ed xcb reply or event. Null is allowed, since free ignores it, and must be
// tested before `->`; copying is barred because two owners would free twice.
template <class T>
struct Freed {
  T* p;
  explicit Freed(T* ptr) : p(ptr) {}
  ~Freed() { std::free(p); }
  Freed(const Freed&) = delete;
  Freed& operator=(const Freed&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

}  // namespace

struct X11Shortcuts::State {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  xcb_key_symbols_t* symbols = nullptr;
  int wake_fd = -1;
  // True when the server repeats a held key as presses alone; otherwise dispatch has to recognise
  // the repeat pairs itself.
  bool detectable_repeat = false;
  bool system_wide = true;

  std::mutex grabs_mutex;  // grabs, releasing, symbols, masks
  std::vector<Grab> grabs;
  // Keys held while their grabs were dropped: X keeps an active grab until the release, which
  // still belongs to the handler that had the press.
  std::vector<std::pair<xcb_keycode_t, std::shared_ptr<KeyHandler>>> releasing;
  // The usual layout, in force until the modifier map is read and kept if that fails.
  std::uint16_t alt = XCB_MOD_MASK_1, super = XCB_MOD_MASK_4, num_lock = XCB_MOD_MASK_2;

  // Held while handlers run, and taken before grabs_mutex. A handler may register or unregister,
  // but calling dispatch from one would deadlock.
  std::mutex dispatch_mutex;

  // Each member is tested because connect can give up halfway. The symbols were allocated from the
  // connection, so they go first.
  ~State() {
    if (symbols) xcb_key_symbols_free(symbols);
    if (conn) xcb_disconnect(conn);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  // Which ModN carries Alt, Super and NumLock on this keyboard.
  void read_modifier_map() {
    Freed reply(xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
    if (!reply) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.p);
    int per = reply->keycodes_per_modifier;
    std::uint16_t alt_found = 0, meta_found = 0, super_found = 0, num_found = 0;
    // Rows 0 to 2 are Shift, Lock and Control, whose meaning is fixed; 3 to 7 are Mod1 to Mod5.
    // With 4 keycodes a modifier, Mod4 is row 6: its codes are at 24 to 27 and its bit is 1 << 6 =
    // 0x40.
    for (int mod = 3; mod < 8; ++mod) {
      for (int k = 0; k < per; ++k) {
        xcb_keycode_t code = codes[mod * per + k];
        if (code == 0) continue;
        // Both the plain and the shifted symbol count, since Meta is often the shifted symbol of
        // an Alt key.
        for (int col = 0; col < 2; ++col) {
          xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, code, col);
          auto bit = static_cast<std::uint16_t>(1u << mod);
          if (sym == 0xffe9 || sym == 0xffea) alt_found |= bit;    // Alt_L, Alt_R
          if (sym == 0xffe7 || sym == 0xffe8) meta_found |= bit;   // Meta_L, Meta_R
          if (sym == 0xffeb || sym == 0xffec) super_found |= bit;  // Super_L, Super_R
          if (sym == 0xff7f) num_found |= bit;                     // Num_Lock
        }
      }
    }
    // Keeps one bit when a symbol sits on several modifiers: 0x48 gives 0x08, and 0 stays 0.
    auto lowest = [](std::uint16_t bits) { return static_cast<std::uint16_t>(bits & -bits); };
    // Meta stands in only when no Alt was found. Alt and Super keep their old masks when missing,
    // while num_lock becomes 0, which lock_variants takes as "no such key".
    if (alt_found || meta_found) alt = lowest(alt_found ? alt_found : meta_found);
    if (super_found) super = lowest(super_found);
    num_lock = lowest(num_found);
  }

  std::uint16_t mask_of(std::uint32_t modifiers) const {
    std::uint16_t m = 0;
    if (modifiers & kModCtrl) m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModShift) m |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kModAlt) m |= alt;
    if (modifiers & kModSuper) m |= super;
    return m;
  }

  // The modifiers that tell combinations apart. Masking an event's state with it drops the locks
  // and mouse buttons: with the default masks, Ctrl+Alt under NumLock is 0x1c and becomes 0x0c.
  std::uint16_t significant() const {
    return static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | alt | super);
  }

  // X compares a grab's modifiers exactly, so without these extra masks a shortcut would go dead
  // under CapsLock or NumLock. With NumLock on 0x10 they are 0, 0x02, 0x10 and 0x12.
  std::vector<std::uint16_t> lock_variants() const {
    std::vector<std::uint16_t> v{0, XCB_MOD_MASK_LOCK};
    if (num_lock) {
      v.push_back(num_lock);
      v.push_back(static_cast<std::uint16_t>(num_lock | XCB_MOD_MASK_LOCK));
    }
    return v;
  }

  // A reply check may have read events into the connection's queue; the descriptor would
  // then stay quiet, so tell the owner to look.
  void wake() const {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
  }

  void on_press(xcb_keycode_t code, std::uint16_t state) {
    std::shared_ptr<KeyHandler> handler;
    {
      std::lock_guard lock(grabs_mutex);
      auto same_key = [code](const auto& r) { return r.first == code; };
      if (std::any_of(releasing.begin(), releasing.end(), same_key)) return;  // still held
      std::uint16_t mods = state & significant();
      for (auto& g : grabs) {
        if (g.keycode != code || g.mask != mods) continue;
        if (g.held) return;  // the key repeating while held
        g.held = true;
        handler = g.handler;
        break;
      }
    }
    // Called after the lock's scope has ended, so the handler can register or unregister; the
    // shared pointer keeps it alive if the table is cleared meanwhile.
    if (handler) (*handler)(KeyState::Pressed);
  }

  // Modifiers are often let go first: a release is matched by its key alone.
  void on_release(xcb_keycode_t code) {
    std::shared_ptr<KeyHandler> handler;
    {
      std::lock_guard lock(grabs_mutex);
      for (auto& g : grabs) {
        if (g.keycode != code || !g.held) continue;
        g.held = false;
        handler = g.handler;
        break;
      }
      auto held = std::find_if(releasing.begin(), releasing.end(), [code](const auto& r) { return r.first == code; });
      // No live grab was held, so this release ends a press from before unregister_all. Erasing
      // the entry lets the key's next press count again.
      if (!handler && held != releasing.end()) {
        handler = std::move(held->second);
        releasing.erase(held);
      }
    }
    if (handler) (*handler)(KeyState::Released);
  }

  void enable_detectable_repeat() {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_xkb_id);
    if (!ext || !ext->present) return;
    // The extension must be negotiated before any other XKB request. A failure on the way just
    // leaves detectable_repeat false.
    Freed use(xcb_xkb_use_extension_reply(
        conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!use || !use->supported) return;
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The flag is both the change mask and the value; the reply tells what is really in force.
    Freed flags(xcb_xkb_per_client_flags_reply(
        conn, xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    detectable_repeat = flags && (flags->value & flag);
  }
};

X11Shortcuts::X11Shortcuts(std::unique_ptr<State> state) : state_(std::move(state)) {}
X11Shortcuts::~X11Shortcuts() = default;

std::expected<std::shared_ptr<X11Shortcuts>, std::string> X11Shortcuts::connect(const char* display, bool system_wide) {
  auto s = std::make_unique<State>();
  s->system_wide = system_wide;
  int screen_number = 0;
  s->conn = xcb_connect(display, &screen_number);
  // xcb_connect returns an object even when it fails, so the error has to be asked for; State's
  // destructor disconnects it.
  if (int err = xcb_connection_has_error(s->conn)) {
    return std::unexpected(fmt::format("cannot connect to the X display (error {})", err));
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(s->conn));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::unexpected(std::string("the X display has no such screen"));
  s->root = it.data->root;
  s->symbols = xcb_key_symbols_alloc(s->conn);
  if (!s->symbols) return std::unexpected(std::string("cannot read the keyboard mapping"));
  s->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s->wake_fd < 0) return std::unexpected(std::string("cannot create an event descriptor"));
  // Needs both the connection and the symbols, hence its place after them.
  s->read_modifier_map();
  s->enable_detectable_repeat();
  return std::shared_ptr<X11Shortcuts>(new X11Shortcuts(std::move(s)));
}

std::expected<void, std::string> X11Shortcuts::register_combination(const KeyCombination& combination,
                                                                    KeyHandler handler) {
  State& s = *state_;
  // Held across the round trip to the server: a press that arrives as soon as the grab is granted
  // waits in on_press until the table has its entry.
  std::lock_guard lock(s.grabs_mutex);
  std::uint16_t mask = s.mask_of(combination.modifiers);
  std::vector<xcb_keycode_t> codes;
  // Several keys can give one symbol. The list ends with XCB_NO_SYMBOL, and repeated codes are
  // dropped so that no key is grabbed or entered twice.
  if (xcb_keycode_t* found = xcb_key_symbols_get_keycode(s.symbols, combination.keysym)) {
    for (xcb_keycode_t* c = found; *c != XCB_NO_SYMBOL; ++c) {
      if (std::find(codes.begin(), codes.end(), *c) == codes.end()) codes.push_back(*c);
    }
    std::free(found);
  }
  if (codes.empty()) {
    return std::unexpected(fmt::format("no key of this keyboard gives the key symbol 0x{:x}", combination.keysym));
  }
  // One shared keycode is enough to refuse. The server would not object, because a client may
  // replace its own grab.
  for (const auto& g : s.grabs) {
    if (g.mask == mask && std::find(codes.begin(), codes.end(), g.keycode) != codes.end()) {
      return std::unexpected(std::string("the combination is registered already"));
    }
  }

  struct Request {
    xcb_keycode_t code;
    std::uint16_t modifiers;
    xcb_void_cookie_t cookie;
  };
  // All requests go out before the first check: 2 keycodes with 4 lock variants make 8 grabs for
  // one wait.
  std::vector<Request> requests;
  for (auto code : codes) {
    for (auto variant : s.lock_variants()) {
      auto modifiers = static_cast<std::uint16_t>(mask | variant);
      requests.push_back(
          {code, modifiers,
           xcb_grab_key_checked(s.conn, 0, s.root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    }
  }
  // The first check waits for the server; the others have arrived with it.
  std::uint8_t refused = 0;
  std::vector<bool> granted;
  for (auto& r : requests) {
    xcb_generic_error_t* error = xcb_request_check(s.conn, r.cookie);
    granted.push_back(error == nullptr);
    if (error && !refused) refused = error->error_code;
    std::free(error);
  }
  // All or nothing: one refusal releases the granted variants, or the shortcut would work only in
  // some lock states. These ungrabs have no reply to wait for, so they need the flush.
  if (refused) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (granted[i]) xcb_ungrab_key(s.conn, requests[i].code, s.root, requests[i].modifiers);
    }
    xcb_flush(s.conn);
    s.wake();
    if (refused == kBadAccess) return std::unexpected(std::string("another program holds the combination (BadAccess)"));
    return std::unexpected(fmt::format("the X server refused the key grab (error {})", refused));
  }
  auto shared = std::make_shared<KeyHandler>(std::move(handler));
  for (auto code : codes) s.grabs.push_back({code, mask, shared});
  s.wake();
  return {};
}

std::expected<void, std::string> X11Shortcuts::unregister_all() {
  State& s = *state_;
  std::lock_guard lock(s.grabs_mutex);
  // Must come before the clear, which would drop the handlers of keys still down. The table is
  // emptied even if the server then reports an error.
  for (auto& g : s.grabs) {
    if (g.held) s.releasing.emplace_back(g.keycode, std::move(g.handler));
  }
  s.grabs.clear();
  xcb_generic_error_t* error = xcb_request_check(
      s.conn, xcb_ungrab_key_checked(s.conn, XCB_GRAB_ANY, s.root, XCB_MOD_MASK_ANY));
  s.wake();
  if (!error) return {};
  std::uint8_t code = error->error_code;
  std::free(error);
  return std::unexpected(fmt::format("the X server refused to release the key grabs (error {})", code));
}

bool X11Shortcuts::system_wide() const { return state_->system_wide; }

std::array<int, 2> X11Shortcuts::fds() const { return {xcb_get_file_descriptor(state_->conn), state_->wake_fd}; }

bool X11Shortcuts::dispatch() {
  State& s = *state_;
  std::lock_guard lock(s.dispatch_mutex);
  std::uint64_t count;
  // A read resets the counter and the next one fails at once, which ends the loop. Draining before
  // the events are polled leaves a later wake signalled for the next call.
  while (::read(s.wake_fd, &count, sizeof count) > 0) {
  }
  xcb_generic_event_t* next = xcb_poll_for_event(s.conn);
  while (next) {
    Freed event(next);
    next = nullptr;
    // The top bit only marks events sent by another client.
    switch (event->response_type & 0x7f) {
      case XCB_KEY_PRESS: {
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(event.p);
        s.on_press(e->detail, e->state);
        break;
      }
      case XCB_KEY_RELEASE: {
        auto* e = reinterpret_cast<xcb_key_release_event_t*>(event.p);
        // A release of key 38 at time 5000 followed by a press of 38 at 5000 is repeat, and both
        // are dropped. With the press at 5004 the release is delivered, and `next` carries the
        // press into the following turn.
        if (!s.detectable_repeat) {
          // Without detectable repeat a held key sends release/press pairs with one timestamp.
          next = xcb_poll_for_queued_event(s.conn);
          if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS) {
            auto* p = reinterpret_cast<xcb_key_press_event_t*>(next);
            if (p->detail == e->detail && p->time == e->time) {
              std::free(next);
              next = nullptr;
              break;
            }
          }
        }
        s.on_release(e->detail);
        break;
      }
      case XCB_MAPPING_NOTIFY: {
        auto* e = reinterpret_cast<xcb_mapping_notify_event_t*>(event.p);
        // register_combination reads the symbols and masks under the same lock. The symbols are
        // refreshed first because read_modifier_map looks keys up in them.
        std::lock_guard grabs(s.grabs_mutex);
        xcb_refresh_keyboard_mapping(s.symbols, e);
        if (e->request == XCB_MAPPING_MODIFIER || e->request == XCB_MAPPING_KEYBOARD) s.read_modifier_map();
        break;
      }
      default: break;
    }
    if (!next) next = xcb_poll_for_event(s.conn);
  }
  // Polling gives null for an empty queue and for a broken connection alike; only this tells them
  // apart.
  return xcb_connection_has_error(s.conn) == 0;
}

}  // namespace tindrel::platform
