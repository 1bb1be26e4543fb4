/*
 * Turns TOML text into a PromptTemplate and words the errors for whatever does not fit. The text
 * is first parsed into a tree, then read_fields walks each table against a list of known keys,
 * whose readers write straight into the result or descend into nested tables. The first failure
 * stops the walk and is passed up unchanged, with its position in the text where one is known.
 */
#include "prompts/template.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/json/complaints.hpp"

namespace tindrel::prompts {

std::string PromptError::message() const {
  switch (kind) {
    case Kind::ParseError: return fmt::format("Failed to parse prompt: {}", text);
    case Kind::MissingVariable: return fmt::format("Missing required variable: {}", text);
  }
  // Reached only if kind holds a value outside the enumerators; the switch has no default case.
  return text;
}

// A debug-style form with the text quoted, which builtin.cpp puts after the template path;
// message() is the wording for a sentence.
std::string PromptError::diagnostic() const {
  return fmt::format("{}({})", kind == Kind::ParseError ? "ParseError" : "MissingVariable",
                     core::json::debug_quoted(text));
}

namespace {

using Failure = std::unexpected<PromptError>;

std::string at(const toml::source_region& where) {
  if (where.begin.line == 0) return {};
  return fmt::format(" at line {} column {}", where.begin.line, where.begin.column);
}

// Named as the JSON and YAML readers name what they found.
std::string describe(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "string " + core::json::debug_quoted(node.as_string()->get());
    case toml::node_type::integer: return fmt::format("integer `{}`", node.as_integer()->get());
    case toml::node_type::floating_point:
      return fmt::format("floating point `{}`", core::json::float_text(node.as_floating_point()->get()));
    case toml::node_type::boolean: return fmt::format("boolean `{}`", node.as_boolean()->get());
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    case toml::node_type::array: return "sequence";
    case toml::node_type::table: return "map";
    case toml::node_type::none: break;
  }
  return "value";
}

Failure wrong_type(const toml::node& node, std::string_view expected) {
  return Failure(PromptError::parse_error(core::json::invalid_type(describe(node), expected) + at(node.source())));
}

// The key has no position of its own, so the error points to where the table that lacks it begins.
Failure missing(std::string_view key, const toml::table& table) {
  return Failure(PromptError::parse_error(core::json::missing_field(key) + at(table.source())));
}

// toml++ iterates keys sorted; the first problem must be the first one in the document.
std::vector<std::pair<std::string_view, const toml::node*>> in_document_order(const toml::table& table) {
  std::vector<std::pair<std::string_view, const toml::node*>> entries;
  entries.reserve(table.size());
  for (auto&& [key, node] : table) entries.emplace_back(key.str(), &node);
  // Sorts by line, then column; the stable sort leaves entries with equal positions in key order,
  // which keeps the reported error the same from run to run.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.second->source().begin;
    const auto& pb = b.second->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  return entries;
}

using Outcome = std::expected<void, PromptError>;
// One known key: reads its value, or reports why it cannot.
using FieldReader = std::function<Outcome(const toml::node&)>;
struct Field {
  std::string_view key;
  bool required;
  FieldReader read;
};

// Runs in two passes: first the keys present, in document order, then the required ones not seen,
// in the order of `fields`. A bad value is therefore reported before a missing key: a variable
// holding only `default = 1` fails on the integer, not on the absent name. Keys that match no
// field are ignored. Readers write as they go, so after a failure the target may be half filled
// and must be dropped.
Outcome read_fields(const toml::table& table, const std::vector<Field>& fields) {
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, node] : in_document_order(table)) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key != key) continue;
      if (auto read = fields[i].read(*node); !read) return read;
      seen[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) return missing(fields[i].key, table);
  }
  return {};
}

// The reader keeps a reference to `out`, so it must not outlive that string; here each reader is
// used up within the read_fields call it is built for.
FieldReader text_into(std::string& out) {
  return [&out](const toml::node& node) -> Outcome {
    const auto* s = node.as_string();
    if (s == nullptr) return wrong_type(node, "a string");
    out = s->get();
    return {};
  };
}

// A record stands as a table (section or inline).
template <class Fill>
FieldReader record_into(std::string_view record_name, Fill fill) {
  // Captures `fill` by value because the reader outlives this call. The name is only a view, so it
  // has to come from something lasting, such as the literals passed below.
  return [record_name, fill](const toml::node& node) -> Outcome {
    const auto* t = node.as_table();
    if (t == nullptr) return wrong_type(node, fmt::format("struct {}", record_name));
    return fill(*t);
  };
}

Outcome read_variable(const toml::table& table, VariableDoc& var) {
  return read_fields(table, {
                                {"name", true, text_into(var.name)},
                                {"description", true, text_into(var.description)},
                                {"required", false,
                                 [&var](const toml::node& node) -> Outcome {
                                   const auto* b = node.as_boolean();
                                   if (b == nullptr) return wrong_type(node, "a boolean");
                                   // Runs only when the key is present; otherwise the field keeps
                                   // the value VariableDoc starts with.
                                   var.required = b->get();
                                   return {};
                                 }},
                                {"default", false,
                                 [&var](const toml::node& node) -> Outcome {
                                   // Goes through a local string so that default_value is assigned
                                   // only after a successful read. An empty string still counts as
                                   // a default, whereas leaving the key out means there is none.
                                   std::string value;
                                   if (auto read = text_into(value)(node); !read) return read;
                                   var.default_value = std::move(value);
                                   return {};
                                 }},
                            });
}

Outcome read_meta(const toml::table& table, PromptMeta& meta) {
  return read_fields(table, {
                                {"name", true, text_into(meta.name)},
                                {"description", true, text_into(meta.description)},
                                {"variables", true,
                                 [&meta](const toml::node& node) -> Outcome {
                                   const auto* list = node.as_array();
                                   if (list == nullptr) return wrong_type(node, "a sequence");
                                   // Collected on the side and moved into place at the end, so a
                                   // bad element leaves meta.variables untouched. An empty array
                                   // is accepted; only a missing key is an error. Order is kept,
                                   // and render_template relies on it to name the first missing
                                   // variable.
                                   std::vector<VariableDoc> vars;
                                   vars.reserve(list->size());
                                   for (const auto& element : *list) {
                                     const auto* t = element.as_table();
                                     if (t == nullptr) return wrong_type(element, "struct VariableDoc");
                                     VariableDoc var;
                                     if (auto read = read_variable(*t, var); !read) return read;
                                     vars.push_back(std::move(var));
                                   }
                                   meta.variables = std::move(vars);
                                   return {};
                                 }},
                            });
}

Outcome read_content(const toml::table& table, std::string& content) {
  return read_fields(table, {{"content", true, text_into(content)}});
}

}  // namespace

std::expected<PromptTemplate, PromptError> parse_prompt_template(std::string_view text) {
  toml::table root;
  // toml++ reports syntax errors by throwing; they are turned into a PromptError here so that
  // callers deal with a single error channel.
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& err) {
    return Failure(PromptError::parse_error(fmt::format("{}{}", err.description(), at(err.source()))));
  }

  PromptTemplate result;
  auto read = read_fields(
      root,
      {
          {"meta", true, record_into("PromptMeta", [&](const toml::table& t) { return read_meta(t, result.meta); })},
          {"system", true,
           record_into("SystemPrompt", [&](const toml::table& t) { return read_content(t, result.system.content); })},
          {"user", false,
           record_into("UserPrompt",
                       [&](const toml::table& t) {
                         // Built in a local and assigned only once its content has been read, so
                         // result.user is set just when the section is present and complete. A
                         // [user] table without content is an error, while leaving out the whole
                         // section is not.
                         UserPrompt user;
                         if (auto r = read_content(t, user.content); !r) return r;
                         result.user = std::move(user);
                         return Outcome{};
                       })},
      });
  if (!read) return Failure(std::move(read.error()));
  return result;
}

}  // namespace tindrel::prompts
