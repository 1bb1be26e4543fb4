/*
 * Holds the design-enhancement record, its unmet requirements and the field tables that drive JSON
 * reading and writing. The structs carry plain data with no checks of their own; which keys may be
 * missing is settled in the tables. Member, key and table entry have to be changed together, since
 * the keys are spelled out as strings.
 */
#pragma once
// The context for extending a design the user has made: current diagram, interviewer feedback,
// unmet requirements. Read from a model's answer text, written as the reply.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"

namespace tindrel::extraction {

// The first three texts are required by the table below, so an entry lacking one of them is not a
// valid requirement; only the fix may be missing.
struct UnmetRequirement {
  std::string requirement;
  std::string current_state;
  std::string expected_state;
  std::optional<std::string> suggested_fix;
  bool operator==(const UnmetRequirement&) const = default;
};

struct DesignEnhanceExtraction {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<std::string> constraints;
  // Diagram and format are independent optionals: nothing here ties one to the other, so a reader
  // of the record has to handle either one alone.
  std::optional<std::string> current_diagram;
  std::optional<std::string> diagram_format;
  std::vector<std::string> visible_components;
  std::vector<std::string> interviewer_feedback;
  std::vector<UnmetRequirement> unmet_requirements;
  std::vector<std::string> discussion_notes;
  std::vector<std::string> new_requirements;
  std::vector<std::string> missing_info;
  std::vector<std::string> inferred_parts;
  // Equality covers every member, and list order counts.
  bool operator==(const DesignEnhanceExtraction&) const = default;
};

std::expected<DesignEnhanceExtraction, std::string> parse_design_enhance_extraction(std::string_view text);
std::string serialize_design_enhance_extraction(const DesignEnhanceExtraction& record);

}  // namespace tindrel::extraction

template <>
struct tindrel::core::json::Record<tindrel::extraction::UnmetRequirement> {
  using T = tindrel::extraction::UnmetRequirement;
  static constexpr std::string_view name = "UnmetRequirement";
  // A missing fix is left out when written, where current_diagram below has no such marking.
  static constexpr auto fields = std::make_tuple(
      required("requirement", &T::requirement), required("current_state", &T::current_state),
      required("expected_state", &T::expected_state), optional("suggested_fix", &T::suggested_fix).omit_when_absent());
};

// In the positional form the diagram and its format must be present (possibly null).
template <>
struct tindrel::core::json::Record<tindrel::extraction::DesignEnhanceExtraction> {
  using T = tindrel::extraction::DesignEnhanceExtraction;
  static constexpr std::string_view name = "DesignEnhanceExtraction";
  // Entries follow the member order, which is also the order of the positional form. A new entry
  // in the middle would shift the values after it.
  static constexpr auto fields = std::make_tuple(
      defaulted("title", &T::title), defaulted("description", &T::description),
      defaulted("constraints", &T::constraints), optional("current_diagram", &T::current_diagram),
      optional("diagram_format", &T::diagram_format), defaulted("visible_components", &T::visible_components),
      defaulted("interviewer_feedback", &T::interviewer_feedback),
      defaulted("unmet_requirements", &T::unmet_requirements), defaulted("discussion_notes", &T::discussion_notes),
      defaulted("new_requirements", &T::new_requirements), defaulted("missing_info", &T::missing_info),
      defaulted("inferred_parts", &T::inferred_parts));
};
