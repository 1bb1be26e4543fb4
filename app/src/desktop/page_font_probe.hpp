#pragma once
// Which faces the page's font stacks settle on, asked of fontconfig itself: the lookups
// page_font_config may cut down to the one family they find.
#include <fontconfig/fontconfig.h>

#include <span>
#include <vector>

#include "desktop/page_fonts.hpp"

namespace tindrel::desktop {

// For each of `names` looked up alone under `config`, and then for each family found that way,
// the family of the face the lookup finds. A lookup is kept only where WebKit takes its face
// (the family found is the one named, or the name is a generic one, or ui-sans-serif finding
// what system-ui finds) and where that family alone reaches the same face as the whole list at
// every weight the page uses, upright and italic.
std::vector<SettledLookup> settled_lookups(FcConfig* config, std::span<const char* const> names);

}  // namespace tindrel::desktop
