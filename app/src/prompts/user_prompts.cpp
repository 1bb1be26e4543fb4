#include "prompts/user_prompts.hpp"

namespace tindrel::prompts {

std::string format_list_items(std::string_view entry) {
  constexpr std::string_view dash = "- ";
  constexpr std::string_view bullet = "\u2022 ";
  while (entry.starts_with(dash)) entry.remove_prefix(dash.size());
  while (entry.starts_with(bullet)) entry.remove_prefix(bullet.size());
  std::string out;
  out.reserve(entry.size() + dash.size());
  out.append(dash).append(entry);
  return out;
}

}  // namespace tindrel::prompts
