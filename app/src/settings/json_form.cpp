/*
 * Passes settings through the generic JSON reader and writer, which work from the field tables in
 * the header; both written forms start from the same to_json() tree.
 */
#include "settings/json_form.hpp"

#include "core/json/writer.hpp"

namespace tindrel::settings {

core::json::Result<Settings> decode_settings_text(std::string_view text) {
  return core::json::read_text<Settings>(text);
}

core::json::Result<Settings> decode_settings_value(const nlohmann::json& value) {
  return core::json::read_value<Settings>(value);
}

nlohmann::ordered_json to_json(const Settings& settings) { return core::json::write(settings); }

std::string write_pretty(const Settings& settings) {
  // With the replace handler, invalid UTF-8 in a string is written as U+FFFD instead of making
  // dump() throw.
  return to_json(settings).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string write_compact(const Settings& settings) { return core::json::dump(to_json(settings)); }

}  // namespace tindrel::settings
