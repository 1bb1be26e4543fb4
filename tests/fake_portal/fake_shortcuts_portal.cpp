// A desktop portal offering only GlobalShortcuts on the session bus ($DBUS_SESSION_BUS_ADDRESS).
// Usage: fake_shortcuts_portal [--refuse ID]... [--no-interface]
//   --no-interface: the portal is there but offers no GlobalShortcuts
// Prints "ready" once it owns the portal's name, then reads one command a line from stdin:
//   activate ID | deactivate ID   the key of shortcut ID went down or up (last bound session)
//   binds                         prints "binds N M": N binds so far, M shortcuts in the last
// and answers each with a line. Ends at the end of its input.
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/fake_shortcuts_portal.hpp"

int main(int argc, char** argv) {
  tindrel::testing::FakeShortcutsPortal::Script script;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--refuse" && i + 1 < argc) script.refused.insert(argv[++i]);
    if (arg == "--no-interface") script.offer_interface = false;
  }
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) {
    std::cerr << "fake_shortcuts_portal: no DBUS_SESSION_BUS_ADDRESS\n";
    return 2;
  }
  auto portal = tindrel::testing::FakeShortcutsPortal::start(address, script);
  if (!portal) {
    std::cerr << "fake_shortcuts_portal: cannot serve on the bus\n";
    return 1;
  }
  std::cout << "ready" << std::endl;
  std::string command, id;
  while (std::cin >> command) {
    if (command == "binds") {
      auto binds = portal->binds();
      std::cout << "binds " << binds.size() << ' ' << (binds.empty() ? 0 : binds.back().size()) << std::endl;
      continue;
    }
    if (!(std::cin >> id)) break;
    if (command == "activate") portal->activate(id);
    if (command == "deactivate") portal->deactivate(id);
    std::cout << "sent " << command << ' ' << id << std::endl;
  }
  return 0;
}
