/*
 * Reads the problem file by describing each record as an array of fields and letting the YAML
 * reader walk it. Each field pairs a key with a reader and the member it fills, and lists nest by
 * passing the reader of one item. A failure at any depth travels up unchanged through the Read
 * results, so parse_demo_manifest returns either a complete manifest or one message.
 */
#include "brackenfold/problems.hpp"

#include <array>

#include "core/yaml/read.hpp"

namespace tindrel::brackenfold {
namespace {

namespace yaml = core::yaml;
using yaml::Field;
using yaml::Node;
using yaml::Path;
using yaml::Read;

// A field that stores what `read` gives into `target`.
template <class T, class Reader>
Field field(std::string_view key, bool required, T& target, Reader read) {
  // The closure keeps a reference to the target, so a field must not outlive the record it fills.
  // In the readers below both are locals of one function. The target is assigned only after the
  // read succeeds.
  return {key, required, [&target, read](const Node& n, const Path& p) -> Read<void> {
            auto v = read(n, p);
            if (!v) return std::unexpected(std::move(v.error()));
            target = std::move(*v);
            return {};
          }};
}

Field text(std::string_view key, std::string& target) { return field(key, true, target, yaml::read_text); }

// T is the item type and has to be named by the caller, while the item reader is deduced and
// copied into the closure.
template <class T, class ReadItem>
Field list(std::string_view key, bool required, std::vector<T>& target, ReadItem item) {
  return field(key, required, target, [item](const Node& n, const Path& p) { return yaml::read_list<T>(n, p, item); });
}

Read<DemoExample> read_example(const Node& n, const Path& p) {
  DemoExample e;
  // Only the explanation may be left out; it then stays an empty optional.
  const std::array fields{text("input", e.input), text("output", e.output),
                          field("explanation", false, e.explanation, yaml::read_optional_text)};
  if (auto r = yaml::read_record(n, p, "DemoExample", fields); !r) return std::unexpected(std::move(r.error()));
  return e;
}

Read<DemoTestCase> read_test_case(const Node& n, const Path& p) {
  DemoTestCase t;
  const std::array fields{text("input", t.input), text("expected_output", t.expected_output)};
  if (auto r = yaml::read_record(n, p, "DemoTestCase", fields); !r) return std::unexpected(std::move(r.error()));
  return t;
}

Read<CodingProblem> read_coding_problem(const Node& n, const Path& p) {
  CodingProblem c;
  // The three lists are optional: a problem without them keeps the empty vectors it was built
  // with.
  const std::array fields{text("id", c.id),
                          text("title", c.title),
                          text("description", c.description),
                          list<std::string>("constraints", false, c.constraints, yaml::read_text),
                          list<DemoExample>("examples", false, c.examples, read_example),
                          list<DemoTestCase>("test_cases", false, c.test_cases, read_test_case)};
  if (auto r = yaml::read_record(n, p, "CodingProblem", fields); !r) return std::unexpected(std::move(r.error()));
  return c;
}

Read<DesignProblem> read_design_problem(const Node& n, const Path& p) {
  DesignProblem d;
  const std::array fields{text("id", d.id), text("title", d.title), text("description", d.description)};
  if (auto r = yaml::read_record(n, p, "DesignProblem", fields); !r) return std::unexpected(std::move(r.error()));
  return d;
}

}  // namespace

std::expected<DemoManifest, std::string> parse_demo_manifest(std::string_view text) {
  auto root = yaml::parse(text);
  if (!root) return std::unexpected(std::move(root.error()));
  DemoManifest m;
  // Both lists must be present in the file, even for a run that makes only one kind of demo.
  const std::array fields{list<CodingProblem>("coding", true, m.coding, read_coding_problem),
                          list<DesignProblem>("system_design", true, m.system_design, read_design_problem)};
  // The first star opens the result, the second the pointer to the root node. The empty path makes
  // the positions in messages start at the root.
  if (auto r = yaml::read_record(**root, Path{}, "DemoManifest", fields); !r)
    return std::unexpected(std::move(r.error()));
  return m;
}

}  // namespace tindrel::brackenfold
