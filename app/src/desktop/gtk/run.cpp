// Placeholder until the GTK layer lands.
#include "desktop/assets.hpp"
#include "desktop/builder.hpp"

namespace tindrel::desktop {
std::optional<Asset> find_web_asset(std::string_view) { return std::nullopt; }
Result<int> run(AppBuilder, AppContext, RunOptions) { return std::unexpected(std::string("no GTK layer yet")); }
}  // namespace tindrel::desktop
