/*
 * Checks the global shortcuts bound through the desktop portal, using a fake portal on a private
 * D-Bus daemon, and also tests how a Wayland session is recognised and how key combinations are
 * written to and read from trigger text. Portal tests start the bus and the fake first, then
 * connect a client and put it into the app's state, then register the hotkeys, which fills
 * `conflicts` and returns one line per action. Key signals sent by the fake come back as events
 * collected in the FakeApp. Expected values are taken from the default bindings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "hotkeys/events.hpp"
#include "hotkeys/registration.hpp"
#include "hotkeys/shortcut.hpp"
#include "platform/portal/shortcuts.hpp"
#include "platform/portal/triggers.hpp"
#include "platform/session.hpp"
#include "settings/hotkeys.hpp"
#include "support/fake_app.hpp"
#include "support/fake_shortcuts_portal.hpp"
#include "support/private_bus.hpp"

namespace tindrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::FakeShortcutsPortal;

// No settings file there: every run reads the default bindings.
const fs::path kConfig = [] {
  // The process id keeps runs that go on at the same time apart. The folder is only named, not
  // created, and the variable is set while this file's globals are initialised, ahead of the test
  // bodies that read settings.
  auto base = fs::temp_directory_path() / fmt::format("tindrel-portal-shortcuts-{}", ::getpid());
  ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  return base;
}();

constexpr std::uint32_t kCtrlAlt = kModCtrl | kModAlt;

// One fact is enough: the first row has no session type and the second no display name, yet both
// count as Wayland. A session type of "x11" with no display name does not.
TEST(WaylandSession, IsToldByADisplayNameOrTheSessionType) {
  struct Case {
    std::optional<std::string> wayland_display, session_type;
    bool wayland;
  };
  const Case cases[] = {
      {"wayland-0", std::nullopt, true},
      {std::nullopt, "wayland", true},
      {"", "wayland", true},
      {std::nullopt, "x11", false},
      {"", "", false},
      {std::nullopt, std::nullopt, false},
      {std::nullopt, "Wayland", false},  // the variable's values are lower case
  };
  for (const auto& c : cases) {
    SessionFacts facts;
    facts.wayland_display = c.wayland_display;
    facts.session_type = c.session_type;
    EXPECT_EQ(is_wayland_session(facts), c.wayland)
        << c.wayland_display.value_or("unset") << " / " << c.session_type.value_or("unset");
  }
}

// The order of the text is fixed, whatever the order of the flags: Super, Shift and Ctrl come out
// as "CTRL+SHIFT+LOGO+F5". Punctuation is written by its keysym name, so '=' becomes "equal".
TEST(PortalTrigger, WritesModifiersInOrderThenTheKeysymName) {
  struct Case {
    KeyCombination combination;
    std::string_view text;
  };
  const Case cases[] = {
      {{kCtrlAlt, 'f'}, "CTRL+ALT+f"},
      {{kCtrlAlt, '='}, "CTRL+ALT+equal"},
      {{kCtrlAlt, '['}, "CTRL+ALT+bracketleft"},
      {{kCtrlAlt, 0xff51}, "CTRL+ALT+Left"},
      {{kModSuper | kModShift | kModCtrl, 0xffc2}, "CTRL+SHIFT+LOGO+F5"},
      {{0, 0xff0d}, "Return"},
  };
  for (const auto& c : cases) EXPECT_EQ(portal_trigger(c.combination), c.text);
}

// Reading is more lenient than writing: modifiers match in either case, "Control" and "Super" are
// accepted, and punctuation may stand as the character or as its name. In "Ctrl+Alt++" the last
// plus is the key, so splitting at each plus would not do. One unknown part makes the whole text
// unreadable.
TEST(PortalTrigger, ReadsThePortalsFormAndTheUsualOne) {
  struct Case {
    std::string_view text;
    std::optional<KeyCombination> combination;
  };
  const Case cases[] = {
      {"CTRL+ALT+f", KeyCombination{kCtrlAlt, 'f'}},
      {"Ctrl+Alt+F", KeyCombination{kCtrlAlt, 'f'}},
      {"Control+Alt+=", KeyCombination{kCtrlAlt, '='}},
      {"ctrl+alt+bracketright", KeyCombination{kCtrlAlt, ']'}},
      {"Super+Shift+page_up", KeyCombination{kModSuper | kModShift, 0xff55}},
      {"Ctrl+Alt++", KeyCombination{kCtrlAlt, '+'}},
      {"Strg+Alt+F", std::nullopt},  // a modifier in another language
      {"Ctrl+Alt+Nothing", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_trigger(c.text), c.combination) << c.text;
}

// Each default goes through all three forms. "Ctrl+Alt+D" is parsed into a combination, written in
// the portal's form and read back, and must end as the combination it started from.
TEST(PortalTrigger, EveryDefaultBindingReadsBackAsItself) {
  for (const auto& [action, binding] : settings::action_bindings(settings::Hotkeys{})) {
    auto combination = hotkeys::parse_shortcut(binding);
    ASSERT_TRUE(combination) << binding;
    EXPECT_EQ(read_trigger(portal_trigger(*combination)), *combination)
        << action << ": " << portal_trigger(*combination);
  }
}

// Keeps the order of settings::actions(), which the bind test compares with the order of the ids
// the portal received.
std::vector<std::string> action_names() {
  std::vector<std::string> out;
  for (const auto& a : settings::actions()) out.emplace_back(a.name);
  return out;
}

class Portal : public ::testing::Test {
 protected:
  // Has to run before connect(), which needs the bus address. Calling it again within a test
  // replaces bus and portal, which gives each row of a table a portal with its own script. It
  // returns void because the ASSERT macros leave a function with a bare return.
  void start(FakeShortcutsPortal::Script script = {}) {
    bus = testing::PrivateBus::start();
    ASSERT_TRUE(bus) << "dbus-daemon did not start";
    portal = FakeShortcutsPortal::start(bus->address(), std::move(script));
    ASSERT_TRUE(portal) << "the fake portal did not start";
  }
  // register_hotkeys is given the app but no client, so the client has to be in the app's state,
  // under the GlobalShortcuts interface, before run() is called.
  void connect() {
    auto connected = PortalShortcuts::connect(bus->address());
    ASSERT_TRUE(connected) << connected.error();
    client = *connected;
    app->state().manage<GlobalShortcuts>(client);
  }
  // A failed registration is reported here and turned into an empty list, so the test body can go
  // on and compare.
  std::vector<std::string> run() {
    auto lines = hotkeys::register_hotkeys(*app, conflicts);
    EXPECT_TRUE(lines) << lines.error();
    return lines.value_or(std::vector<std::string>{});
  }
  // Copies the payloads under the app's mutex, because events can still be added while a test
  // looks at them. The event name is checked on the way and left out of the result.
  std::vector<nlohmann::json> events() {
    std::lock_guard lock(app->mutex);
    std::vector<nlohmann::json> out;
    for (auto& [name, payload] : app->events) {
      EXPECT_EQ(name, hotkeys::kTriggeredEvent);
      out.push_back(payload);
    }
    return out;
  }
  static nlohmann::json event(std::string_view action, std::string_view state) {
    return {{"action", action}, {"state", state}};
  }

  // Members are destroyed in reverse order, so the fixture lets go of the app and the client
  // before the fake portal, and the bus goes last.
  std::unique_ptr<testing::PrivateBus> bus;
  std::unique_ptr<FakeShortcutsPortal> portal;
  std::shared_ptr<PortalShortcuts> client;
  std::shared_ptr<testing::FakeApp> app = std::make_shared<testing::FakeApp>();
  hotkeys::ConflictList conflicts;
};

TEST_F(Portal, BindsTheActionsAsOneSetWithDescriptionsAndPreferredKeys) {
  start();
  connect();
  auto lines = run();
  std::vector<std::string> expected;
  // Lines come back in the order of the bindings, so the two lists can be compared whole.
  for (auto& [action, binding] : settings::action_bindings(settings::Hotkeys{}))
    expected.push_back(hotkeys::registered_line(action, binding));
  EXPECT_EQ(lines, expected);

  auto binds = portal->binds();
  // Binding each action in a call of its own would show up here as more than one entry.
  ASSERT_EQ(binds.size(), 1u);
  std::vector<std::string> ids;
  // A set drops repeats, so its size reaches kActionCount only if no two actions share a
  // description.
  std::set<std::string> descriptions;
  std::map<std::string, std::string> triggers;
  for (const auto& s : binds[0]) {
    ids.push_back(s.id);
    descriptions.insert(s.description);
    triggers[s.id] = s.preferred_trigger;
  }
  EXPECT_EQ(ids, action_names());
  EXPECT_EQ(descriptions.size(), settings::kActionCount) << "every action has a description of its own";
  EXPECT_FALSE(descriptions.contains(""));
  EXPECT_EQ(triggers["captureFull"], "CTRL+ALT+f");
  EXPECT_EQ(triggers["fontDown"], "CTRL+ALT+minus");
  EXPECT_EQ(triggers["transparencyDown"], "CTRL+ALT+bracketright");
  EXPECT_EQ(triggers["moveWindowUp"], "CTRL+ALT+Up");
  EXPECT_TRUE(conflicts.entries.empty());
}

TEST_F(Portal, ActivationsOfEveryActionReachThePageAsPressAndRelease) {
  start();
  connect();
  run();
  std::vector<nlohmann::json> expected;
  for (const auto& action : action_names()) {
    portal->activate(action);
    portal->deactivate(action);
    expected.push_back(event(action, "pressed"));
    expected.push_back(event(action, "released"));
  }
  // Signals arrive asynchronously, so the full number is awaited first. The comparison then covers
  // the order too: each press comes right before its own release.
  ASSERT_TRUE(app->wait_for_events(expected.size()));
  EXPECT_EQ(events(), expected);
}

// A second activation while the key is held adds nothing, and a second deactivation has nothing
// left to release. Five signals therefore end as three events.
TEST_F(Portal, ARepeatedActivationWhileHeldIsOnePress) {
  start();
  connect();
  run();
  portal->activate("scrollDown");
  portal->activate("scrollDown");
  portal->deactivate("scrollDown");
  portal->deactivate("scrollDown");
  portal->activate("quit");  // the later event that shows the others are all in
  ASSERT_TRUE(app->wait_for_events(3));
  EXPECT_EQ(events(),
            (std::vector{event("scrollDown", "pressed"), event("scrollDown", "released"), event("quit", "pressed")}));
}

TEST_F(Portal, WhatThePortalRefusesOrRebindsIsAConflict) {
  struct Case {
    const char* name;
    FakeShortcutsPortal::Script script;
    std::set<std::string> conflicted;
  };
  auto names = action_names();
  const Case cases[] = {
      {"left out of the bound list", {.refused = {"captureWindow", "quit"}}, {"captureWindow", "quit"}},
      {"listed with no keys", {.unassigned = {"info"}}, {"info"}},
      {"bound to other keys", {.triggers = {{"captureFull", "CTRL+SHIFT+f"}}}, {"captureFull"}},
      {"bound to the asked keys in the desktop's wording", {.triggers = {{"captureFull", "Ctrl+Alt+F"}}}, {}},
      {"declined by the user", {.bind_response = 1}, std::set<std::string>(names.begin(), names.end())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Events pile up in a FakeApp, so each row gets a new one. `conflicts` is carried over from
    // row to row, so the comparison below also needs a registration to replace the earlier
    // entries.
    app = std::make_shared<testing::FakeApp>();
    start(c.script);
    connect();
    auto lines = run();
    ASSERT_EQ(lines.size(), settings::kActionCount);
    std::vector<std::string> conflicted_actions;
    for (const auto& entry : conflicts.entries) conflicted_actions.push_back(entry.action);
    // Built by walking the bindings rather than from the set, which sorts by name, while conflicts
    // are listed in binding order.
    std::vector<std::string> expected_conflicts;
    for (const auto& [action, binding] : settings::action_bindings(settings::Hotkeys{})) {
      if (c.conflicted.contains(action)) expected_conflicts.push_back(action);
    }
    EXPECT_EQ(conflicted_actions, expected_conflicts);
    std::size_t i = 0;
    for (const auto& [action, binding] : settings::action_bindings(settings::Hotkeys{})) {
      auto line = c.conflicted.contains(action)
                      ? hotkeys::refused_line(action, binding, hotkeys::conflict_reason(binding, action))
                      : hotkeys::registered_line(action, binding);
      EXPECT_EQ(lines[i++], line);
    }
    // When the user declines, no action stays bound, so there is none whose event could end the
    // wait below.
    if (c.conflicted.size() == settings::kActionCount) continue;
    // A refused shortcut that the portal still reports reaches nobody.
    std::string bound;
    for (const auto& a : names) {
      if (!c.conflicted.contains(a)) bound = a;
    }
    // The refused ones are sent first and the bound one last. If one of them were passed on, its
    // event would stand ahead of the only one expected.
    for (const auto& a : c.conflicted) portal->activate(a);
    portal->activate(bound);
    ASSERT_TRUE(app->wait_for_events(1));
    EXPECT_EQ(events(), std::vector{event(bound, "pressed")});
  }
}

// The fake leaves the list out of its answer to the bind call, so the client has to ask once more.
// The refused action can be found only from that second answer.
TEST_F(Portal, AnAnswerWithoutTheListIsCompletedByListingTheShortcuts) {
  start({.list_in_bind = false, .refused = {"debug"}});
  connect();
  auto lines = run();
  EXPECT_EQ(portal->list_calls(), 1u);
  ASSERT_EQ(conflicts.entries.size(), 1u);
  EXPECT_EQ(conflicts.entries[0].action, "debug");
  EXPECT_EQ(lines[4], hotkeys::refused_line("debug", "Ctrl+Alt+D", hotkeys::conflict_reason("Ctrl+Alt+D", "debug")));
}

TEST_F(Portal, ReregisteringBindsInAFreshSessionAndClosesTheOld) {
  start();
  connect();
  run();
  std::string first = portal->last_bound_session();
  // Only the difference is checked later, so sessions closed before this point do not matter.
  std::size_t closed = portal->closed_sessions();
  run();
  std::string second = portal->last_bound_session();
  EXPECT_NE(first, second);
  EXPECT_EQ(portal->closed_sessions(), closed + 1);
  EXPECT_EQ(portal->open_sessions(), std::vector{second});
  EXPECT_EQ(portal->binds().size(), 2u);

  // The signal for the closed session goes first. Since "enhance" is the only event that arrives,
  // the earlier one was dropped and not merely late.
  portal->activate("reset", first);
  portal->activate("enhance", second);
  ASSERT_TRUE(app->wait_for_events(1));
  EXPECT_EQ(events(), std::vector{event("enhance", "pressed")});
}

TEST_F(Portal, AKeyHeldWhenTheShortcutsAreDroppedIsLetGo) {
  start();
  connect();
  run();
  portal->activate("moveWindowLeft");
  ASSERT_TRUE(app->wait_for_events(1));
  ASSERT_TRUE(client->unregister_all());
  // There is no second wait, so the release has to be in the list by the time unregister_all()
  // returns. Without it the page would take the key as still held.
  EXPECT_EQ(events(), (std::vector{event("moveWindowLeft", "pressed"), event("moveWindowLeft", "released")}));
  EXPECT_TRUE(portal->open_sessions().empty());
}

TEST_F(Portal, ConnectingFailsWhereTheDesktopOffersNoShortcuts) {
  struct Case {
    const char* name;
    FakeShortcutsPortal::Script script;
  };
  // The portal can fail in two ways: the interface is absent, or it is there but answers the
  // session request with an error code. Both must give the same opening words, and only those are
  // compared.
  const Case cases[] = {
      {"no such interface", {.offer_interface = false}},
      {"no backend behind the interface", {.session_response = 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    auto connected = PortalShortcuts::connect(bus->address());
    ASSERT_FALSE(connected);
    EXPECT_TRUE(connected.error().starts_with("the desktop portal offers no global shortcuts")) << connected.error();
  }
}

TEST_F(Portal, ASingleCombinationIsBoundInASessionOfItsOwn) {
  start();
  connect();
  // The callback does nothing, because the test looks only at what was asked of the portal: one
  // bind call with one shortcut in it.
  ASSERT_TRUE(client->register_combination({kCtrlAlt, 'x'}, [](KeyState) {}));
  auto binds = portal->binds();
  ASSERT_EQ(binds.size(), 1u);
  ASSERT_EQ(binds[0].size(), 1u);
  EXPECT_EQ(binds[0][0].preferred_trigger, "CTRL+ALT+x");
}

}  // namespace
}  // namespace tindrel::platform
