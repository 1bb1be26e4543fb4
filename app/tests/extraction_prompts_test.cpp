#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "extraction/prompts.hpp"
#include "extraction/schemas.hpp"

namespace tindrel::extraction {
namespace {

using credentials::Provider;
using prompts::TemplateId;
using ::testing::HasSubstr;

TEST(ExtractionTemplate, ChoiceByKindInputAndMode) {
  struct Case {
    ExtractionKind kind;
    ExtractionInput input;
    const char* mode;
    TemplateId expected;
  };
  const Case cases[] = {
      {ExtractionKind::Problem, ExtractionInput::Screenshot, "system-design", TemplateId::DesignExtractImage},
      {ExtractionKind::Problem, ExtractionInput::Text, "system-design", TemplateId::DesignExtractText},
      {ExtractionKind::Problem, ExtractionInput::Screenshot, "coding", TemplateId::CodingExtractImage},
      {ExtractionKind::Problem, ExtractionInput::Text, "", TemplateId::CodingExtractText},
      {ExtractionKind::Problem, ExtractionInput::Text, "System-Design", TemplateId::CodingExtractText},
      {ExtractionKind::Problem, ExtractionInput::Screenshot, "system-design ", TemplateId::CodingExtractImage},
      {ExtractionKind::DebugContext, ExtractionInput::Screenshot, "system-design", TemplateId::DebugExtractImage},
      {ExtractionKind::DebugContext, ExtractionInput::Text, "", TemplateId::DebugExtractText},
      {ExtractionKind::DesignEnhancement, ExtractionInput::Screenshot, "coding", TemplateId::EnhanceExtractImage},
      {ExtractionKind::DesignEnhancement, ExtractionInput::Text, "", TemplateId::EnhanceExtractText},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extraction_template(c.kind, c.input, c.mode), c.expected) << prompts::template_path(c.expected);
  }
}

TEST(DefaultExtractionInstruction, TextsPerProviderKindAndInput) {
  struct Case {
    ExtractionKind kind;
    ExtractionInput input;
    const char* openai;
  };
  const Case cases[] = {
      {ExtractionKind::Problem, ExtractionInput::Screenshot, "Extract the coding problem from this screenshot."},
      {ExtractionKind::Problem, ExtractionInput::Text, "Extract the coding problem from this text."},
      {ExtractionKind::DebugContext, ExtractionInput::Screenshot, "Extract the debug context from this screenshot."},
      {ExtractionKind::DebugContext, ExtractionInput::Text, "Extract the debug context from this text."},
      {ExtractionKind::DesignEnhancement, ExtractionInput::Screenshot,
       "Extract the enhancement context from this screenshot."},
      {ExtractionKind::DesignEnhancement, ExtractionInput::Text, "Extract the enhancement context from this text."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_extraction_instruction(Provider::OpenAI, c.kind, c.input), c.openai);
    EXPECT_EQ(default_extraction_instruction(Provider::Claude, c.kind, c.input),
              std::string(c.openai) + " Respond ONLY with valid JSON.");
  }
}

TEST(AssembleExtractionPrompts, ProblemFromScreenshot) {
  const auto prompts = assemble_extraction_prompts(Provider::Claude, ExtractionKind::Problem, "system-design", "French",
                                                   "", std::nullopt);
  ASSERT_TRUE(prompts) << prompts.error();
  EXPECT_THAT(prompts->system, HasSubstr("system-design interview questions from screenshots"));
  EXPECT_TRUE(prompts->system.ends_with("\nRespond in French.\nNo extra keys. No commentary outside JSON."));
  EXPECT_TRUE(prompts->user.starts_with("Extract the system design interview problem from this screenshot."));
  EXPECT_TRUE(prompts->user.ends_with("\nReturn ONLY valid JSON."));
}

TEST(AssembleExtractionPrompts, EmptyLanguageIsKept) {
  const auto prompts = assemble_extraction_prompts(Provider::OpenAI, ExtractionKind::Problem, "coding", "", "",
                                                   std::nullopt);
  ASSERT_TRUE(prompts);
  EXPECT_THAT(prompts->system, HasSubstr("\nRespond in .\n"));
}

TEST(AssembleExtractionPrompts, SchemaLandsInTheSystemTextAndPastedTextInTheUserText) {
  const std::string pasted = "def f(x):\n    return {\"a\": 1}\n\n  }} {{ {{language}} {{schema}}";
  const std::pair<ExtractionKind, std::string_view> kinds[] = {
      {ExtractionKind::DebugContext, DEBUG_EXTRACTION_SCHEMA_TEXT},
      {ExtractionKind::DesignEnhancement, DESIGN_ENHANCE_EXTRACTION_SCHEMA_TEXT}};
  for (const auto& [kind, schema_view] : kinds) {
    const std::string schema(schema_view);
    const auto prompts = assemble_extraction_prompts(Provider::OpenAI, kind, "", "English", schema, pasted);
    ASSERT_TRUE(prompts) << prompts.error();
    EXPECT_THAT(prompts->system, HasSubstr("\nOutput MUST be valid JSON matching exactly: " + schema + "\n"));
    EXPECT_THAT(prompts->system, ::testing::Not(HasSubstr(pasted)));
    EXPECT_THAT(prompts->user, HasSubstr("\nText:\n" + pasted + "\n\nReturn ONLY valid JSON matching the schema."));
  }
}

TEST(AssembleExtractionPrompts, PastedPlaceholderArrivesUnchanged) {
  // The pasted text is inserted once and never scanned for placeholders again.
  for (const char* mode : {"coding", "system-design"}) {
    const auto prompts = assemble_extraction_prompts(Provider::Claude, ExtractionKind::Problem, mode, "English", "",
                                                     "Solve {{text}} in {{language}}");
    ASSERT_TRUE(prompts) << prompts.error();
    EXPECT_THAT(prompts->user, HasSubstr("\nText:\nSolve {{text}} in {{language}}\n\nReturn ONLY valid JSON."));
  }
}

TEST(AssembleExtractionPrompts, ScreenshotUserTextsAreTheTemplates) {
  const auto debug = assemble_extraction_prompts(Provider::Claude, ExtractionKind::DebugContext, "", "English", "S",
                                                 std::nullopt);
  ASSERT_TRUE(debug);
  EXPECT_EQ(debug->user, "Extract debug context from this screenshot.\nReturn ONLY valid JSON matching the schema.");
  const auto enhance = assemble_extraction_prompts(Provider::OpenAI, ExtractionKind::DesignEnhancement, "", "English",
                                                   "S", std::nullopt);
  ASSERT_TRUE(enhance);
  EXPECT_TRUE(enhance->user.starts_with("Extract ENHANCEMENT CONTEXT from this screenshot.\n"));
}

}  // namespace
}  // namespace tindrel::extraction
