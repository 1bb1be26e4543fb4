/*
 * Follows prompt templates from TOML text to the finished prompt: parsing and its error messages,
 * filling in placeholders, the texts per level, and the templates built into the program.
 * parse_prompt_template() yields the declared variables and the texts, and render_template()
 * combines these with a map of values into either the text or an error naming a missing variable.
 * The tests of the built-in templates share one table of expected names and variables, so a change
 * to a template's declarations has to be made there too.
 */
#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/embedded_resources.hpp"
#include "prompts/builtin.hpp"
#include "prompts/render.hpp"
#include "prompts/template.hpp"

namespace tindrel::prompts {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The release-notes template: an unknown root key, inline variables, one with a default.
constexpr std::string_view release_notes = R"(revision = 2

[meta]
name = "Release notes"
description = "Writes release notes from a list of changes"
variables = [
  { name = "changes", description = "The list of changes", required = true },
  { name = "tone", description = "Voice of the notes", default = "neutral" },
]

[system]
content = "You write release notes in a {{tone}} voice."

[user]
content = """
Changes:
{{changes}}"""
)";

// Gives an empty template when parsing fails, so the calling test goes on and reports its own
// checks as well.
PromptTemplate parse_ok(std::string_view text) {
  auto parsed = parse_prompt_template(text);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().text);
  return parsed ? *parsed : PromptTemplate{};
}

TEST(PromptTemplateParse, ReadsTheWorkedExample) {
  const auto t = parse_ok(release_notes);
  EXPECT_EQ(t.meta.name, "Release notes");
  ASSERT_EQ(t.meta.variables.size(), 2u);
  EXPECT_EQ(t.meta.variables[0].name, "changes");
  EXPECT_TRUE(t.meta.variables[0].required);
  EXPECT_FALSE(t.meta.variables[0].default_value);
  EXPECT_EQ(t.meta.variables[1].name, "tone");
  EXPECT_FALSE(t.meta.variables[1].required);
  EXPECT_EQ(t.meta.variables[1].default_value, "neutral");
  ASSERT_TRUE(t.user);
  // TOML drops the line break right after the opening triple quotes, so the text begins with
  // "Changes:" and not with an empty line.
  EXPECT_EQ(t.user->content, "Changes:\n{{changes}}");

  // Works with no values at all: `tone` falls back to "neutral", and the required `changes` is not
  // missed because this text has no placeholder for it.
  const auto system = render_template(t.system.content, t.meta.variables, {});
  EXPECT_EQ(system, "You write release notes in a neutral voice.");
  // Here the placeholder of the required variable does occur, so the same empty map now fails.
  const auto user = render_template(t.user->content, t.meta.variables, {});
  ASSERT_FALSE(user);
  EXPECT_EQ(user.error().kind, PromptError::Kind::MissingVariable);
  EXPECT_EQ(user.error().message(), "Missing required variable: changes");
}

constexpr std::string_view minimal_head = R"([meta]
name = "n"
description = "d"
variables = []
)";

// The head ends inside the [meta] table, so what follows must open a table of its own. Root keys,
// such as an inline `system = {...}`, are therefore put in front of the head; after it they would
// become keys of meta.
std::string with_head(std::string_view rest) { return std::string(minimal_head) + std::string(rest); }

TEST(PromptTemplateParse, AcceptedShapes) {
  struct Case {
    const char* what;
    std::string text;
    bool has_user;
  };
  // Unknown keys are passed over at the root, in meta, in a variable, in system and in user. Key
  // names are matched by case, so a [System] table with a number as its content is just one more
  // unknown key.
  const Case cases[] = {
      {"no user table", with_head("[system]\ncontent = \"s\"\n"), false},
      {"extra keys at every level, nested tables included",
       "x = 1\n[meta]\nname = \"n\"\ndescription = \"d\"\nextra = [1, 2]\n"
       "variables = [{ name = \"v\", description = \"d\", note = { deep = true } }]\n"
       "[meta.more]\nk = \"v\"\n[system]\ncontent = \"s\"\nweight = 1.5\n[user]\ncontent = \"u\"\nwhen = 1979-05-27\n",
       true},
      {"inline tables for system and user",
       "system = { content = \"s\" }\nuser = { content = \"u\" }\n" + with_head(""), true},
      {"literal and multi-line literal strings",
       with_head("[system]\ncontent = '''\ns {{x}}'''\n[user]\ncontent = 'u'\n"), true},
      {"a table named System beside system", with_head("[System]\ncontent = 5\n[system]\ncontent = \"s\"\n"), false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_prompt_template(c.text);
    ASSERT_TRUE(parsed) << c.what << ": " << parsed.error().text;
    EXPECT_EQ(parsed->user.has_value(), c.has_user) << c.what;
  }
}

TEST(PromptTemplateParse, VariablesKeepOrderAndDefaults) {
  // "variables = []" is 14 characters long. Its position is looked up in the head alone, which
  // also fits the joined text because the head stands at its start.
  const auto t = parse_ok(
      with_head("[system]\ncontent = \"s\"\n")
          .replace(
              minimal_head.find("variables = []"), 14,
              "variables = [{ name = \"b\", description = \"\" }, { name = \"a\", description = \"\", default = \"\" },"
              " { name = \"b\", description = \"again\", required = true }]"));
  // The name "b" is declared twice and both entries are kept in their places; the parser does not
  // merge or refuse them.
  ASSERT_EQ(t.meta.variables.size(), 3u);
  EXPECT_EQ(t.meta.variables[0].name, "b");
  // Leaving out `required` means false, and leaving out `default` means no default.
  EXPECT_FALSE(t.meta.variables[0].required);
  EXPECT_FALSE(t.meta.variables[0].default_value);
  EXPECT_EQ(t.meta.variables[1].name, "a");
  // Comparing with a string, not with nullopt, tells a default that was written down from one that
  // was left out.
  EXPECT_EQ(t.meta.variables[1].default_value, std::string());
  EXPECT_EQ(t.meta.variables[2].description, "again");
  EXPECT_TRUE(t.meta.variables[2].required);
}

TEST(PromptTemplateParse, RefusalsNameTheProblem) {
  struct Case {
    const char* what;
    std::string text;
    const char* in_message;
  };
  // Wrong types are reported with the type found and the type expected, and absent keys by name.
  // With both meta and system absent, meta is the one named. A lone [System] table does not stand
  // in for system.
  const Case cases[] = {
      {"not TOML", "[meta\nname = 1", ""},
      {"empty user table", with_head("[system]\ncontent = \"s\"\n[user]\n"), "missing field `content`"},
      {"required as a string",
       with_head("[system]\ncontent = \"s\"\n")
           .replace(minimal_head.find("variables = []"), 14,
                    "variables = [{ name = \"v\", description = \"d\", required = \"true\" }]"),
       "invalid type: string \"true\", expected a boolean"},
      {"name as a number", "[meta]\nname = 5\ndescription = \"d\"\nvariables = []\n[system]\ncontent = \"s\"\n",
       "invalid type: integer `5`, expected a string"},
      {"content as a date-time", with_head("[system]\ncontent = 1979-05-27T07:32:00Z\n"), "invalid type: date-time"},
      {"only System", with_head("[System]\ncontent = \"s\"\n"), "missing field `system`"},
      {"neither meta nor system", "[user]\ncontent = \"u\"\n", "missing field `meta`"},
      {"variables not an array",
       "[meta]\nname = \"n\"\ndescription = \"d\"\nvariables = \"v\"\n[system]\ncontent = \"s\"\n",
       "expected a sequence"},
      {"a variable not a table",
       with_head("[system]\ncontent = \"s\"\n").replace(minimal_head.find("variables = []"), 14, "variables = [\"v\"]"),
       "expected struct VariableDoc"},
      {"meta as a string", "meta = \"m\"\n[system]\ncontent = \"s\"\n", "expected struct PromptMeta"},
      {"system as an array", "system = [\"s\"]\n" + with_head(""), "expected struct SystemPrompt"},
      {"user as a number", "user = 1\n" + with_head("[system]\ncontent = \"s\"\n"), "expected struct UserPrompt"},
      {"missing description of meta", "[meta]\nname = \"n\"\nvariables = []\n[system]\ncontent = \"s\"\n",
       "missing field `description`"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_prompt_template(c.text);
    // The fatal check comes first, because error() may be read only when parsing has failed.
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_EQ(parsed.error().kind, PromptError::Kind::ParseError) << c.what;
    EXPECT_THAT(parsed.error().text, HasSubstr(c.in_message)) << c.what;
    EXPECT_THAT(parsed.error().message(), StartsWith("Failed to parse prompt: ")) << c.what;
  }
}

TEST(PromptTemplateParse, FirstProblemInDocumentOrderIsReported) {
  // toml++ iterates keys sorted by name; the document puts `name` after `description`.
  const auto parsed = parse_prompt_template(
      "[meta]\ndescription = 1\nname = 2\nvariables = []\n[system]\ncontent = \"s\"\n");
  ASSERT_FALSE(parsed);
  EXPECT_THAT(parsed.error().text, HasSubstr("line 2"));
}

// message() puts a fixed sentence in front of the text and leaves it as it is. diagnostic() writes
// the kind with the text as a quoted literal, so quotes inside it are escaped.
TEST(PromptError, MessagesAndDiagnostics) {
  EXPECT_EQ(PromptError::parse_error("bad").message(), "Failed to parse prompt: bad");
  EXPECT_EQ(PromptError::missing_variable("text").message(), "Missing required variable: text");
  EXPECT_EQ(PromptError::parse_error("say \"x\"").diagnostic(), R"(ParseError("say \"x\""))");
  EXPECT_EQ(PromptError::missing_variable("text").diagnostic(), R"(MissingVariable("text"))");
}

// Lets tests write declarations as plain braces, in the field order name, description, required,
// default.
std::vector<VariableDoc> vars(std::initializer_list<VariableDoc> list) { return list; }

// A supplied value comes first, then the default. With neither, a required variable is an error
// and an optional one leaves its placeholder standing. So "{{def}}" becomes "mine" when that is
// supplied and "D" when nothing is.
TEST(RenderTemplate, SubstitutionRules) {
  // Required and default occur here in all four combinations, so a rule that mixes up the two
  // shows in at least one row.
  const auto declared = vars({
      {"req", "", true, std::nullopt},
      {"opt", "", false, std::nullopt},
      {"def", "", false, "D"},
      {"reqdef", "", true, "RD"},
      {"empty", "", false, ""},
  });
  struct Case {
    const char* what;
    std::string content;
    VariableMap values;
    std::string expected;
  };
  // A placeholder matches only by its exact name, with no blanks and in the same case. In
  // "{{{req}}}" the outer brace on each side is plain text around "{{req}}", which gives "{R}". A
  // supplied value is used even if no variable of that name is declared.
  const Case cases[] = {
      {"supplied value, twice", "{{req}} and {{req}}", {{"req", "R"}}, "R and R"},
      {"supplied beats default", "{{def}}", {{"def", "mine"}}, "mine"},
      {"default fills", "[{{def}}]", {}, "[D]"},
      {"required with default never fails", "{{reqdef}}", {}, "RD"},
      {"optional without default stays", "{{opt}}", {}, "{{opt}}"},
      {"empty default removes", "a{{empty}}b", {}, "ab"},
      {"required absent from the text", "plain", {}, "plain"},
      {"undeclared double braces stay", "Q{{Kafka}} D{{Dead Letter Queue}}", {}, "Q{{Kafka}} D{{Dead Letter Queue}}"},
      {"blanks inside braces do not match", "{{ req }}", {{"req", "R"}}, "{{ req }}"},
      {"case matters", "{{Req}}", {{"req", "R"}}, "{{Req}}"},
      {"supplied but undeclared", "{{extra}}", {{"extra", "E"}}, "E"},
      {"supplied without placeholder", "none", {{"schema", "S"}}, "none"},
      {"empty value removes", "<{{req}}>", {{"req", ""}}, "<>"},
      {"brace run before a placeholder", "{{{req}}}", {{"req", "R"}}, "{R}"},
      {"unclosed braces", "{{req", {{"req", "R"}}, "{{req"},
  };
  for (const auto& c : cases) {
    auto out = render_template(c.content, declared, c.values);
    ASSERT_TRUE(out) << c.what << ": " << out.error().message();
    EXPECT_EQ(*out, c.expected) << c.what;
  }
}

TEST(RenderTemplate, FirstMissingInDeclarationOrder) {
  const auto declared = vars({{"a", "", true, std::nullopt}, {"b", "", true, std::nullopt}});
  // The text mentions b first, yet the error names a: the declarations are gone through in order,
  // not the text.
  const auto out = render_template("{{b}} {{a}}", declared, {});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text, "a");
  // A duplicate declaration: the first one decides.
  const auto dup = vars({{"x", "", false, std::nullopt}, {"x", "", false, "late"}});
  // The first x has no default and is not required, so it settles nothing here; the placeholder is
  // filled with "late", the default of the second.
  EXPECT_EQ(render_template("{{x}}", dup, {}), "late");
}

TEST(RenderTemplate, InsertedValuesAreNeverScannedAgain) {
  const auto declared = vars({
      {"language", "", false, "English"},
      {"text", "", true, std::nullopt},
      {"schema", "", true, std::nullopt},
  });
  // Holds the placeholder it is inserted for, that of another supplied variable, that of a
  // required one without a value, and an undeclared name. None of them may be touched.
  const std::string pasted = "use {{text}} and {{language}} and {{schema}} and {{Kafka}}";
  // `schema` is required and not supplied, but the template does not mention it. Looking for
  // missing variables in the finished text would find it in the pasted part and fail, and
  // replacing one variable after another could put "German" into the user's text.
  const auto out = render_template("Text:\n{{text}}\nIn {{language}}.", declared,
                                   {{"text", pasted}, {"language", "German"}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "Text:\n" + pasted + "\nIn German.");
  // A default is inserted as it stands too.
  const auto defaults = vars({{"a", "", false, "{{b}}"}, {"b", "", true, std::nullopt}});
  // Variable b is required and has no value, yet there is no error, because its placeholder comes
  // only from the default of a.
  EXPECT_EQ(render_template("{{a}}", defaults, {}), "{{b}}");
}

TEST(VariableMaps, CopyTheirArguments) {
  EXPECT_EQ(extraction_prompt_vars("", "S"), (VariableMap{{"language", ""}, {"schema", "S"}}));
  EXPECT_EQ(coding_prompt_vars("English", "Rust"),
            (VariableMap{{"language", "English"}, {"programming_language", "Rust"}}));
  const auto design = design_prompt_vars("English", "staff");
  // The map has language, level and level_instructions. The level is passed on as written,
  // "staff", while the instructions are looked up by exact name, so the lower-case form gets those
  // for "Mid".
  EXPECT_EQ(design.size(), 3u);
  EXPECT_EQ(design.at("level"), "staff");
  EXPECT_EQ(design.at("level_instructions"), level_instructions("Mid"));
}

TEST(LevelTexts, LayoutAndChoice) {
  // The order counts: the search below expects the fields in each level's text in just this
  // sequence.
  const std::vector<std::string> fields = {"functional_requirements",
                                           "non_functional_requirements",
                                           "out_of_scope",
                                           "capacity_estimation",
                                           "data_model",
                                           "api_design",
                                           "architecture_walkthrough",
                                           "deep_dives",
                                           "reliability_operations",
                                           "evolution_scaling",
                                           "high_level_diagram",
                                           "detailed_diagram"};
  const std::pair<const char*, const char*> levels[] = {
      {"Junior", "Junior (L3): "}, {"Mid", "Mid (L4): "}, {"Senior", "Senior (L5): "}, {"Staff", "Staff (L6+): "}};
  for (const auto& [level, first] : levels) {
    const std::string text(level_instructions(level));
    EXPECT_THAT(text, StartsWith(first));
    std::size_t at = 0;
    for (const auto& field : fields) {
      // Each search starts where the last field was found, so a field that is present but too
      // early in the text is not found and the test fails.
      const auto found = text.find("\n- " + field + ": ", at);
      ASSERT_NE(found, std::string::npos) << level << " " << field;
      at = found + 1;
    }
    EXPECT_TRUE(text.ends_with(
        "\n\nThe verbosity mode controls density and phrasing. These level instructions control depth and complexity.\n"))
        << level;
    // The level text is inserted into a prompt, so it must not hold anything that looks like a
    // placeholder left unfilled.
    EXPECT_EQ(text.find("{{"), std::string::npos) << level;
  }
  EXPECT_THAT(std::string(level_instructions("Mid")), HasSubstr("- deep_dives: "));
  // The end of one field's text is tied to the start of the next, which pins the number to the
  // entry right before reliability_operations.
  EXPECT_THAT(std::string(level_instructions("Senior")), HasSubstr("(backstop: 3)\n- reliability_operations"));
  // Names are compared exactly, so another case or a trailing blank is an unknown level, and
  // unknown levels get the text for "Mid".
  for (const char* other : {"mid", "staff", "", "Staff ", "Principal"}) {
    EXPECT_EQ(level_instructions(other), level_instructions("Mid")) << other;
  }
}

// ---- the built-in templates

struct Expected {
  TemplateId id;
  const char* name;
  // Compared as a list, so the order of the declarations in the template counts as well.
  std::vector<std::string> variables;
  // True for the extraction templates and false for those that generate, debug or enhance an
  // answer, which bring only a system text.
  bool has_user;
};

// Built on the first call and shared by the tests after that. A new template needs a row here, or
// the comparison with builtin_template_count fails.
const std::vector<Expected>& expected_templates() {
  static const std::vector<Expected> all = {
      {TemplateId::CodingExtractImage, "Coding Problem Extraction (Image)", {"language"}, true},
      {TemplateId::DesignExtractImage, "System Design Problem Extraction (Image)", {"language"}, true},
      {TemplateId::CodingExtractText, "Coding Problem Extraction (Text)", {"language", "text"}, true},
      {TemplateId::DesignExtractText, "System Design Problem Extraction (Text)", {"language", "text"}, true},
      {TemplateId::DebugExtractImage, "Debug Context Extraction (Image)", {"language", "schema"}, true},
      {TemplateId::DebugExtractText, "Debug Context Extraction (Text)", {"language", "schema", "text"}, true},
      {TemplateId::EnhanceExtractImage, "Design Enhancement Extraction (Image)", {"language", "schema"}, true},
      {TemplateId::EnhanceExtractText, "Design Enhancement Extraction (Text)", {"language", "schema", "text"}, true},
      {TemplateId::CodingGenerate, "Coding Solution Generation", {"language", "programming_language"}, false},
      {TemplateId::CodingGenerateExplanatory,
       "Coding Solution Generation — Explanatory",
       {"language", "programming_language"},
       false},
      {TemplateId::CodingGenerateClean,
       "Coding Solution Generation — Clean",
       {"language", "programming_language"},
       false},
      {TemplateId::DesignGenerate,
       "System Design Solution Generation",
       {"language", "level", "level_instructions"},
       false},
      {TemplateId::DesignGenerateConcise,
       "System Design Solution Generation — Concise",
       {"language", "level", "level_instructions"},
       false},
      {TemplateId::DesignGenerateExplanatory,
       "System Design Solution Generation — Explanatory",
       {"language", "level", "level_instructions"},
       false},
      {TemplateId::CodingDebug, "Coding Solution Debug/Improve", {"language", "programming_language"}, false},
      {TemplateId::DesignEnhance, "System Design Enhancement", {"language", "level"}, false},
  };
  return all;
}

// The result holds a pointer, so the first star unwraps the result and the second the pointer. On
// failure the static empty template gives the returned reference something to refer to after the
// function ends.
const PromptTemplate& builtin(TemplateId id) {
  auto t = builtin_template(id);
  EXPECT_TRUE(t) << (t ? "" : t.error());
  static const PromptTemplate empty;
  return t ? **t : empty;
}

// Collects the names between double braces, each once. Names may contain blanks, so "{{Dead Letter
// Queue}}" is found too, but no braces, so a match cannot run across two placeholders.
std::set<std::string> placeholders(const std::string& text) {
  static const std::regex pattern(R"(\{\{([^{}]*)\}\})");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

TEST(BuiltinTemplates, MetaAndVariablesAsDeclared) {
  // Walking the table alone would not notice a built-in template that has no row, so the numbers
  // are compared first.
  ASSERT_EQ(expected_templates().size(), builtin_template_count);
  for (const auto& e : expected_templates()) {
    const auto& t = builtin(e.id);
    const auto path = template_path(e.id);
    EXPECT_EQ(t.meta.name, e.name) << path;
    EXPECT_FALSE(t.meta.description.empty()) << path;
    std::vector<std::string> names;
    for (const auto& v : t.meta.variables) names.push_back(v.name);
    EXPECT_EQ(names, e.variables) << path;
    EXPECT_EQ(t.user.has_value(), e.has_user) << path;
    // Variables with a fixed default are checked by name. The last branch gets `text` and
    // `schema`, which have no sensible default and must therefore be required.
    for (const auto& v : t.meta.variables) {
      if (v.name == "language") {
        EXPECT_FALSE(v.required);
        EXPECT_EQ(v.default_value, "English") << path;
      } else if (v.name == "programming_language") {
        EXPECT_EQ(v.default_value, "Python") << path;
      } else if (v.name == "level") {
        EXPECT_EQ(v.default_value, "Mid") << path;
      } else if (v.name == "level_instructions") {
        EXPECT_EQ(v.default_value, "") << path;
      } else {
        EXPECT_TRUE(v.required) << path << " " << v.name;
        EXPECT_FALSE(v.default_value) << path << " " << v.name;
      }
    }
  }
}

TEST(BuiltinTemplates, PlaceholdersMatchDeclarations) {
  // Mermaid hexagon nodes use double braces too; they are diagram text, not variables.
  const std::set<std::string> diagram_labels = {"Label", "Kafka", "Dead Letter Queue"};
  for (const auto& e : expected_templates()) {
    const auto& t = builtin(e.id);
    // The check goes both ways: a placeholder that is neither declared nor a known diagram label
    // would stay in the prompt unfilled, and a declared variable that is used nowhere would drop
    // its value without notice.
    std::set<std::string> used = placeholders(t.system.content);
    // merge() moves over the names not yet in the set; those that occur in both texts stay behind
    // in the temporary.
    if (t.user) used.merge(placeholders(t.user->content));
    for (const auto& name : used) {
      const bool declared = std::ranges::find(e.variables, name) != e.variables.end();
      EXPECT_TRUE(declared || diagram_labels.contains(name)) << template_path(e.id) << ": {{" << name << "}}";
    }
    for (const auto& name : e.variables) EXPECT_TRUE(used.contains(name)) << template_path(e.id) << ": " << name;
    // Pasted text belongs in the user text only; the system text never needs it.
    EXPECT_FALSE(placeholders(t.system.content).contains("text")) << template_path(e.id);
  }
}

TEST(BuiltinTemplates, ContractLines) {
  for (const auto& e : expected_templates()) {
    const auto& t = builtin(e.id);
    const auto path = template_path(e.id);
    const auto& system = t.system.content;
    EXPECT_TRUE(system.ends_with("\nNo extra keys. No commentary outside JSON.")) << path;
    // The resources are stored with CR LF line ends, so this shows that the carriage returns are
    // gone from the loaded text. The line checks below rely on it, as they look for a plain "\n".
    EXPECT_EQ(system.find('\r'), std::string::npos) << path;
    const bool follow_up = e.id == TemplateId::CodingDebug || e.id == TemplateId::DesignEnhance;
    // Design answers are told by their third variable. The size is tested first, so that index 2
    // exists; templates with only two variables, such as DesignEnhance, stop there.
    const bool design_answer = e.variables.size() == 3 && e.variables[2] == "level_instructions";
    // The request for the answer's language has three wordings: one for the two follow-up
    // templates, a list item for design answers, and a short line for the rest.
    const char* language_line = follow_up       ? "\nRespond in {{language}} for all explanations.\n"
                                : design_answer ? "\n- Respond in {{language}} for all explanations\n"
                                                : "\nRespond in {{language}}.\n";
    EXPECT_THAT(system, HasSubstr(language_line)) << path;
    const bool has_schema = std::ranges::find(e.variables, "schema") != e.variables.end();
    // Templates that take a schema must name it right before the closing line, so both lines are
    // checked together as the end of the text.
    if (has_schema) {
      EXPECT_TRUE(
          system.ends_with("\nOutput MUST be valid JSON matching exactly: {{schema}}\n"
                           "No extra keys. No commentary outside JSON."))
          << path;
    }
    if (t.user) {
      const char* closing = has_schema ? "Return ONLY valid JSON matching the schema." : "Return ONLY valid JSON.";
      EXPECT_TRUE(t.user->content.ends_with(std::string("\n") + closing)) << path;
      // The pasted text stands between its heading and the closing instruction, so the instruction
      // is still the last thing in the message, however long the paste is.
      if (std::ranges::find(e.variables, "text") != e.variables.end()) {
        EXPECT_THAT(t.user->content, HasSubstr(std::string("\nText:\n{{text}}\n\n") + closing)) << path;
      }
    }
  }
}

TEST(BuiltinTemplates, ProblemExtractionGivesTheEmptyRecordLine) {
  for (auto id : {TemplateId::CodingExtractImage, TemplateId::CodingExtractText, TemplateId::DesignExtractImage,
                  TemplateId::DesignExtractText}) {
    // The line breaks on both sides make sure that the record stands on a line of its own, exactly
    // as written here.
    EXPECT_THAT(builtin(id).system.content,
                HasSubstr("\n{\"problem_found\":false,\"title\":\"\",\"description\":\"\",\"constraints\":[],"
                          "\"examples\":[],\"test_cases\":[],\"missing_info\":[],\"inferred_parts\":[]}\n"))
        << template_path(id);
  }
}

// Line ends are counted in the stored bytes, before parsing. The text "a\r\nb\n" would give two
// line feeds but only one with a carriage return before it, and so fail.
TEST(BuiltinTemplates, StoredWithCrLfLineEnds) {
  for (auto id : all_template_ids()) {
    const auto text = resources::find(std::string("prompts/") + std::string(template_path(id)));
    ASSERT_TRUE(text) << template_path(id);
    std::size_t lf = 0;
    std::size_t crlf = 0;
    for (std::size_t i = 0; i < text->size(); ++i) {
      if ((*text)[i] != '\n') continue;
      ++lf;
      // The test for i > 0 keeps a line feed at the very start from reading before the text.
      if (i > 0 && (*text)[i - 1] == '\r') ++crlf;
    }
    EXPECT_EQ(lf, crlf) << template_path(id);
  }
}

TEST(BuiltinTemplates, DesignAnswersRender) {
  for (auto id :
       {TemplateId::DesignGenerate, TemplateId::DesignGenerateConcise, TemplateId::DesignGenerateExplanatory}) {
    const auto& t = builtin(id);
    const auto out = render_template(t.system.content, t.meta.variables, design_prompt_vars("English", "Senior"));
    ASSERT_TRUE(out) << template_path(id);
    EXPECT_THAT(*out, HasSubstr("TARGET LEVEL: Senior\n\nLEVEL EXPECTATIONS — shapes ALL output fields:\n\n" +
                                std::string(level_instructions("Senior")) + "\n\n---\n"))
        << template_path(id);
    // These are node labels of a diagram, not variables. Nothing is declared or supplied under
    // their names, so rendering must leave their double braces in place.
    for (const char* node : {"{{Label}}", "{{Kafka}}", "{{Dead Letter Queue}}"}) {
      EXPECT_THAT(*out, HasSubstr(node)) << template_path(id);
    }
    EXPECT_THAT(*out, HasSubstr("\nFIELD ORDER IS CRITICAL: Output fields in the exact order shown above.\n"));
    // The open form without closing braces catches a leftover of both `level` and
    // `level_instructions`.
    EXPECT_EQ(out->find("{{level"), std::string::npos);
  }
  const auto& explanatory = builtin(TemplateId::DesignGenerateExplanatory);
  // With an unknown spelling the two values part ways: "staff" appears in the prompt as given,
  // while the instructions inserted are those for "Mid".
  const auto out = render_template(explanatory.system.content, explanatory.meta.variables,
                                   design_prompt_vars("English", "staff"));
  ASSERT_TRUE(out);
  EXPECT_THAT(*out, HasSubstr("at the staff level"));
  EXPECT_THAT(*out, HasSubstr("TARGET LEVEL: staff\n"));
  EXPECT_THAT(*out, HasSubstr(std::string(level_instructions("Mid"))));
}

TEST(BuiltinTemplates, EnhanceIgnoresLevelInstructions) {
  const auto& t = builtin(TemplateId::DesignEnhance);
  auto with = design_prompt_vars("English", "Staff");
  // The erase below works on a copy, so the two maps differ in that one entry and in nothing else.
  auto without = with;
  without.erase("level_instructions");
  // The template declares only language and level, so the additional value finds no placeholder
  // and both results are the same.
  EXPECT_EQ(render_template(t.system.content, t.meta.variables, with),
            render_template(t.system.content, t.meta.variables, without));
}

TEST(BuiltinTemplates, ExtractionSchemaUse) {
  const auto vars_with = extraction_prompt_vars("English", "SCHEMA-NOTATION");
  const auto vars_without = VariableMap{{"language", "English"}};
  // These two templates have no schema variable, so supplying one changes nothing in their text.
  for (auto id : {TemplateId::CodingExtractImage, TemplateId::DesignExtractText}) {
    const auto& t = builtin(id);
    EXPECT_EQ(render_template(t.system.content, t.meta.variables, vars_with),
              render_template(t.system.content, t.meta.variables, vars_without));
  }
  // These two need the schema: without it rendering stops with its name, and with it the text ends
  // up in the line that binds the output to it.
  for (auto id : {TemplateId::DebugExtractImage, TemplateId::EnhanceExtractText}) {
    const auto& t = builtin(id);
    const auto missing = render_template(t.system.content, t.meta.variables, vars_without);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "schema");
    const auto out = render_template(t.system.content, t.meta.variables, vars_with);
    ASSERT_TRUE(out);
    EXPECT_THAT(*out, HasSubstr("Output MUST be valid JSON matching exactly: SCHEMA-NOTATION\n"));
  }
  // The system text of a text variant renders without the pasted text.
  const auto& debug_text = builtin(TemplateId::DebugExtractText);
  // `text` is declared as required in this template, but a required variable counts only where its
  // placeholder occurs, and that is in the user text.
  EXPECT_TRUE(render_template(debug_text.system.content, debug_text.meta.variables, vars_with));
}

TEST(BuiltinTemplates, SameObjectOnEveryCall) {
  auto first = builtin_template(TemplateId::CodingGenerate);
  auto second = builtin_template(TemplateId::CodingGenerate);
  ASSERT_TRUE(first && second);
  // Compares the pointers and not what they point to, so an equal template parsed again on the
  // second call would fail.
  EXPECT_EQ(*first, *second);
}

}  // namespace
}  // namespace tindrel::prompts
