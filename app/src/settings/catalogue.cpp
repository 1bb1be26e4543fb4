#include "settings/catalogue.hpp"

namespace tindrel::settings {

// Stand-in for the model catalogue until it is wired in: the values of its built-in copy.
std::string default_model_id() { return "gpt-5.4"; }

std::vector<std::string> catalogue_model_ids() {
  return {"gpt-5.4", "gpt-5.2", "gpt-4.1-nano", "claude-opus-4-6", "claude-sonnet-4-5", "claude-haiku-4-5"};
}

}  // namespace tindrel::settings
