/*
 * Runs the three generation commands: a first solution, a debug follow-up and an enhancement
 * follow-up. Each passes the rate limit, finds the key, renders a system prompt, joins it with a
 * user prompt and a schema, streams the answer and turns it into reply JSON. The follow-ups share
 * one function that takes their differences as arguments, while the first solution has its own
 * path because its schema and parser depend on the mode. The first step that fails becomes the
 * command's outcome.
 */
#include "generation/commands.hpp"

#include <fmt/format.h>

#include "core/json/cut_string.hpp"
#include "core/log.hpp"
#include "core/utf8_prefix.hpp"
#include "generation/generated_solution.hpp"
#include "generation/generation_rate_limit.hpp"
#include "generation/solution_flow.hpp"
#include "generation/solution_prompt.hpp"
#include "generation/solution_schemas.hpp"
#include "generation/user_prompts.hpp"
#include "prompts/builtin.hpp"
#include "prompts/render.hpp"

namespace tindrel::generation {
namespace {

// Holds the function rather than its result, so choosing a schema builds nothing and cannot fail;
// the failure can come only when `value` is called.
struct NamedSchema {
  std::expected<nlohmann::ordered_json, std::string> (*value)();
  std::string_view name;
};

// Verbosity counts only outside system design, and only the exact word "clean" changes the schema.
// Both coding schemas are later read by parse_coding_solution, so an answer to either must fit
// that parser.
NamedSchema solution_schema(core::Mode mode, std::string_view verbosity) {
  if (mode == core::Mode::SystemDesign) return {system_design_solution_schema, "system_design_solution"};
  if (verbosity == "clean") return {coding_solution_clean_schema, "coding_solution_clean"};
  return {coding_solution_schema, "coding_solution"};
}

// Resolves the schema first and moves the two texts only once it is there.
std::expected<SolutionPrompt, std::string> solution_prompt(std::string system_prompt, std::string user_prompt,
                                                           NamedSchema schema) {
  auto value = schema.value();
  if (!value) return std::unexpected(std::move(value.error()));
  return SolutionPrompt{std::move(system_prompt), std::move(user_prompt), std::move(*value), std::string(schema.name)};
}

// A follow-up's fixed template, rendered; failures carry the command's own wording.
std::expected<std::string, std::string> render_follow_up(prompts::TemplateId id, const prompts::VariableMap& values,
                                                         std::string_view what) {
  // Loading and rendering failures share one prefix: with `what` as "debug", either reads "Failed
  // to render debug prompt: " and then the cause.
  auto loaded = prompts::builtin_template(id);
  if (!loaded) return std::unexpected(fmt::format("Failed to render {} prompt: {}", what, loaded.error()));
  auto rendered = prompts::render_template((*loaded)->system.content, (*loaded)->meta.variables, values);
  if (!rendered)
    return std::unexpected(fmt::format("Failed to render {} prompt: {}", what, rendered.error().message()));
  return std::move(*rendered);
}

// An answer this long is read and written with its longest string held once (CutString).
constexpr std::size_t kLongAnswerString = std::size_t{1} << 20;

// The answer's text goes as soon as its record is read, and the record once its JSON is built,
// so that a long answer is held at most twice at any moment; once, when its length is one string.
template <class Parse>
core::Outcome reply_with(Parse parse, std::string_view what, std::string answer) {
  // The limit is 1,048,576. Parsing sees only the rest without the long string, and put_back
  // restores it in the serialized reply. If the cut, the parse or the restoring does not succeed,
  // nothing is reported here: control falls through to the ordinary reading of the whole answer,
  // so an error message arises from the full text and not from the shortened one.
  if (auto cut = core::json::CutString::of(answer, kLongAnswerString)) {
    if (auto record = parse(cut->rest())) {
      auto reply = cut->put_back(answer, serialize_generated_solution(GeneratedSolution{std::move(*record)}));
      if (reply) return std::move(*reply);
    }
  }
  auto record = parse(answer);
  // The failure message quotes the answer, so the text may be released only after this check.
  if (!record) return core::fail(parse_failure(what, record.error(), answer));
  // Swapping with a temporary gives the buffer back at once; clear() would normally keep the
  // capacity allocated while the reply is being built.
  std::string().swap(answer);
  return serialize_generated_solution(GeneratedSolution{std::move(*record)});
}

// The follow-ups: rate limit, key, the fixed template, the user prompt, the streamed call.
template <class Parse>
core::Outcome follow_up(desktop::AppHandle& app, std::string_view operation, const std::string& model,
                        prompts::TemplateId template_id, const prompts::VariableMap& values, std::string user_prompt,
                        NamedSchema schema, std::string_view what, Parse parse, std::string_view parse_what) {
  // Asked first, so a refused call looks up no key and renders no prompt.
  if (auto limit = check_generation_rate_limit(); !limit) return core::fail(std::move(limit.error()));
  auto key = key_for_requested_model(model);
  if (!key) return core::fail(std::move(key.error()));
  auto system_prompt = render_follow_up(template_id, values, what);
  if (!system_prompt) return core::fail(std::move(system_prompt.error()));
  // The system prompt is moved away here; `what` has served its purpose in the rendering errors,
  // and `parse_what` names the answer in parse errors, as in "debug" against "debug solution".
  auto prompt = solution_prompt(std::move(*system_prompt), std::move(user_prompt), schema);
  if (!prompt) return core::fail(std::move(prompt.error()));
  // The key and prompt are passed dereferenced, which is valid only because both were checked
  // above.
  auto answer = stream_with_fallback(app, operation, model, *key, *prompt, {.log_unusable_fallback = false});
  if (!answer) return core::fail(std::move(answer.error()));
  return reply_with(parse, parse_what, std::move(*answer));
}

}  // namespace

// The mode is used three times, for the system prompt, the schema and the parser, and these must
// agree: SystemDesign asks for system_design_solution and must be read by
// parse_system_design_solution. Adding a mode means touching each of these choices.
core::Outcome generate_solution(desktop::AppHandle& app, const extraction::ProblemExtraction& problem, core::Mode mode,
                                const std::string& model, const std::string& language,
                                const std::string& programming_language, const std::string& design_level,
                                const std::string& verbosity) {
  if (auto limit = check_generation_rate_limit(); !limit) return core::fail(std::move(limit.error()));
  auto key = key_for_requested_model(model);
  if (!key) return core::fail(std::move(key.error()));
  auto system_prompt = render_solution_prompt(mode, language, programming_language, design_level, verbosity);
  if (!system_prompt) return core::fail(std::move(system_prompt.error()));
  // The problem becomes the user prompt as Markdown, while language, level and verbosity go into
  // the system prompt.
  auto prompt = solution_prompt(std::move(*system_prompt), format_problem_markdown(problem),
                                solution_schema(mode, verbosity));
  if (!prompt) return core::fail(std::move(prompt.error()));

  auto answer = stream_with_fallback(app, "generate", model, *key, *prompt, {.log_unusable_fallback = true});
  if (!answer) return core::fail(std::move(answer.error()));
  // Logged before the answer is moved into reply_with, after which it can no longer be read here.
  // The prefix keeps a long answer from filling the log.
  core::log::target("tindrel_app_lib::generation")
      .debug("LLM Response (first 1000 chars): {}", core::utf8_prefix_chars(*answer, 1000));

  if (mode == core::Mode::SystemDesign) {
    return reply_with(parse_system_design_solution, "system design solution", std::move(*answer));
  }
  return reply_with(parse_coding_solution, "coding solution", std::move(*answer));
}

// The earlier solution and the new problem both travel in the user prompt; the template receives
// only the two language settings. There is no verbosity argument, so the reply is held to the full
// coding schema even if the earlier solution was generated as "clean".
core::Outcome debug_solution(desktop::AppHandle& app, const CodingSolution& previous_solution,
                             const extraction::ProblemExtraction& new_problem, const std::string& model,
                             const std::string& language, const std::string& programming_language) {
  return follow_up(app, "debug", model, prompts::TemplateId::CodingDebug,
                   prompts::coding_prompt_vars(language, programming_language),
                   build_debug_prompt(previous_solution, new_problem), {coding_solution_schema, "coding_solution"},
                   "debug", parse_coding_solution, "debug solution");
}

// The system design counterpart: template, variables, schema and parser are all the design ones.
// They are passed separately, so replacing one calls for checking the others, above all that the
// parser still fits the schema.
core::Outcome enhance_solution(desktop::AppHandle& app, const SystemDesignSolution& previous_solution,
                               const extraction::ProblemExtraction& new_problem, const std::string& model,
                               const std::string& language, const std::string& design_level) {
  return follow_up(
      app, "enhance", model, prompts::TemplateId::DesignEnhance, prompts::design_prompt_vars(language, design_level),
      build_enhance_prompt(previous_solution, new_problem), {system_design_solution_schema, "system_design_solution"},
      "enhance", parse_system_design_solution, "enhanced solution");
}

}  // namespace tindrel::generation
