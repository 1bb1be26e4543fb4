/*
 * Reads the model catalogue from YAML text into a ModelsConfig. parse_models_config parses the
 * text and starts at the root; from there each record reader pairs key names with setters made by
 * into and lets read_record walk the node, with nested records handled by further readers of the
 * same shape. Errors travel back up as return values, and a reader hands over its record only
 * after read_record succeeds, so no half-filled record leaves it.
 */
#include "models/catalogue.hpp"

#include <array>

#include "core/yaml/read.hpp"

namespace tindrel::models {
namespace {

namespace y = core::yaml;
using y::Field;
using y::Node;
using y::Path;
using y::Read;

// Records here treat a null value like an empty one: a record without keys.
constexpr y::RecordRules kRecord{.null_is_empty = true};

// Adapts a typed reader to the setter form a Field takes. T is deduced from both the slot and the
// reader, so pairing a member with a reader of another type fails to compile. The setter keeps a
// reference to the slot, which must outlive it; the readers below ensure this by declaring the
// record before its fields.
template <class T>
auto into(T& slot, Read<T> (*read)(const Node&, const Path&)) {
  return [&slot, read](const Node& n, const Path& p) -> Read<void> {
    auto v = read(n, p);
    // On failure the slot keeps the value it had.
    if (!v) return std::unexpected(std::move(v.error()));
    slot = std::move(*v);
    return {};
  };
}

Read<DefaultPair> read_pair(const Node& node, const Path& path) {
  DefaultPair out;
  // The array's length is deduced from its rows, so a new key takes one more row and no count to
  // adjust.
  const std::array fields{
      Field{"primary", true, into(out.primary, y::read_text)},
      Field{"fallback", true, into(out.fallback, y::read_text)},
  };
  if (auto r = y::read_record(node, path, "DefaultPair", fields, kRecord); !r) return std::unexpected(r.error());
  return out;
}

// An optional pair that is null or empty is absent.
Read<std::optional<DefaultPair>> read_optional_pair(const Node& node, const Path& path) {
  // Null must be caught before read_pair, which under kRecord would take it for a pair without
  // keys and not for an absent one.
  if (node.is_null()) return std::optional<DefaultPair>();
  auto pair = read_pair(node, path);
  if (!pair) return std::unexpected(std::move(pair.error()));
  return std::optional<DefaultPair>(std::move(*pair));
}

// read_pair and read_optional_pair have the signature into expects, so nested records plug in just
// as plain texts do.
Read<SmartDefaults> read_defaults(const Node& node, const Path& path) {
  SmartDefaults out;
  const std::array fields{
      Field{"coding_mode", true, into(out.coding_mode, read_pair)},
      Field{"system_design_mode", true, into(out.system_design_mode, read_pair)},
      Field{"coding_extraction", false, into(out.coding_extraction, read_optional_pair)},
      Field{"design_extraction", false, into(out.design_extraction, read_optional_pair)},
      Field{"extraction", false, into(out.extraction, read_optional_pair)},
  };
  if (auto r = y::read_record(node, path, "SmartDefaults", fields, kRecord); !r) return std::unexpected(r.error());
  return out;
}

Read<ModelCapabilities> read_capabilities(const Node& node, const Path& path) {
  ModelCapabilities out;
  const std::array fields{
      Field{"vision", false, into(out.vision, y::read_bool)},
      Field{"coding", false, into(out.coding, y::read_bool)},
      Field{"system_design", false, into(out.system_design, y::read_bool)},
      Field{"fast", false, into(out.fast, y::read_bool)},
  };
  if (auto r = y::read_record(node, path, "ModelCapabilities", fields, kRecord); !r) return std::unexpected(r.error());
  return out;
}

// Gives read_list the two-argument form that into needs, by fixing the element reader.
Read<std::vector<std::string>> read_icons(const Node& node, const Path& path) {
  return y::read_list<std::string>(node, path, y::read_text);
}

Read<ModelDefinition> read_model(const Node& node, const Path& path) {
  ModelDefinition out;
  const std::array fields{
      Field{"id", true, into(out.id, y::read_text)},
      Field{"provider", true, into(out.provider, y::read_text)},
      Field{"fallback", false, into(out.fallback, y::read_optional_text)},
      Field{"max_tokens", false, into(out.max_tokens, y::read_u32)},
      Field{"display_name", true, into(out.display_name, y::read_text)},
      Field{"description", true, into(out.description, y::read_text)},
      Field{"tags", false, into(out.tags, y::read_optional_text)},
      Field{"icons", false, into(out.icons, read_icons)},
      Field{"capabilities", false, into(out.capabilities, read_capabilities)},
      Field{"tier", false, into(out.tier, y::read_text)},
  };
  if (auto r = y::read_record(node, path, "ModelDefinition", fields, kRecord); !r) return std::unexpected(r.error());
  return out;
}

// The same adaptation as read_icons, with read_model as the element reader.
Read<std::vector<ModelDefinition>> read_models(const Node& node, const Path& path) {
  return y::read_list<ModelDefinition>(node, path, read_model);
}

}  // namespace

std::expected<ModelsConfig, std::string> parse_models_config(std::string_view text) {
  auto root = y::parse(text);
  // Text that is not valid YAML ends here with the parser's message, before any key is looked at.
  if (!root) return std::unexpected(std::move(root.error()));
  ModelsConfig out;
  const std::array fields{
      Field{"schema_version", true, into(out.schema_version, y::read_u32)},
      Field{"defaults", true, into(out.defaults, read_defaults)},
      Field{"models", true, into(out.models, read_models)},
  };
  // The first star unwraps the expected, the second reaches the node it holds. The empty Path
  // marks the top of the document.
  if (auto r = y::read_record(**root, Path{}, "ModelsConfig", fields, kRecord); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace tindrel::models
