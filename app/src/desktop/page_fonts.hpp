#pragma once
// The fontconfig configuration the program's own processes use (its web processes inherit the
// environment): the user's own configuration, plus rules that let the page's font stacks settle
// on the face they settle on anyway, with fewer and cheaper lookups. WebKit checks each family of
// a stack in turn, and each check of a family fontconfig has no font for costs it 2-5 ms, since
// it walks every fallback fontconfig appends. The page names several such families per stack at
// every size and weight it uses, which made the first layout about 100 ms slower.
#include <optional>
#include <span>
#include <string>

namespace tindrel::desktop {

// The configuration document. `user_file` is the FONTCONFIG_FILE the program was started with
// (fontconfig's own default when absent); it is included as fontconfig would have read it.
// - ui-sans-serif, which fontconfig does not know, stands for system-ui and then sans-serif: the
//   page's stack that begins with it goes on with exactly those two, so it settles on the same
//   face at its first entry.
// - A lookup of one of the families in kRarelyInstalled alone (the page asks for each by name)
//   keeps only that family: installed, it is found as before; absent, it fails as before, at
//   once. A family the user's configuration prefers other fonts for is left to those rules.
// - A lookup of one of `settled`'s names alone (page_font_probe.hpp) keeps, once the user's
//   rules have run, only the family its whole list finds the face in. WebKit walks every family
//   of a lookup's list to find its aliases, about 1.5 ms for each size and weight the page uses,
//   while the face is the same.
struct SettledLookup {
  std::string asked;   // the family a lookup names alone
  std::string family;  // the family of the face it finds
};
std::string page_font_config(const std::optional<std::string>& user_file, std::span<const SettledLookup> settled = {});

// Families of the page's stacks that Linux systems rarely have. ui-monospace stays among them:
// it cannot stand for monospace, since it also begins the stack of bare code elements, which
// settles further on (on "Courier New" and the face standing in for it).
inline constexpr const char* kRarelyInstalled[] = {
    "ui-monospace", "SFMono-Regular",    "SF Mono",        "Menlo",           "Monaco",
    "Consolas",     "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol",
};

// The families of the page's stacks (base.css) that settle: its generic names, and
// ui-sans-serif, which stands for system-ui (above).
inline constexpr const char* kPageSettlingFamilies[] = {"ui-sans-serif", "system-ui", "sans-serif", "monospace"};

}  // namespace tindrel::desktop
