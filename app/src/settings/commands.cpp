/*
 * Turns the results of the settings store into command outcomes: an error string goes to
 * core::fail, a document becomes compact JSON, and a successful save answers with
 * core::reply_null(). get_default_settings() reads no settings file and has no failure branch.
 */
#include "settings/commands.hpp"

#include "settings/json_form.hpp"
#include "settings/store.hpp"

namespace tindrel::settings {

core::Outcome read_settings() {
  auto s = load_settings();
  if (!s) return core::fail(std::move(s.error()));
  return write_compact(*s);
}

core::Outcome persist_settings(const Settings& settings) {
  if (auto saved = save_settings(settings); !saved) return core::fail(std::move(saved.error()));
  return core::reply_null();
}

core::Outcome reset_to_defaults() {
  auto s = reset_settings();
  if (!s) return core::fail(std::move(s.error()));
  return write_compact(*s);
}

core::Outcome get_default_settings() { return write_compact(default_settings()); }

}  // namespace tindrel::settings
