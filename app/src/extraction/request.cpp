#include "extraction/request.hpp"

#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "claude_client/client.hpp"
#include "extraction/data_url.hpp"
#include "extraction/schemas.hpp"
#include "models/provider.hpp"
#include "models/queries.hpp"
#include "tdrl_openai_client/client.hpp"

namespace tindrel::extraction {
namespace {

using credentials::Provider;

constexpr std::chrono::milliseconds kRequestTimeout{120'000};
constexpr std::uint32_t kOpenAiRetries = 2;
constexpr std::string_view kClaudeKeyPrefix = "sk-ant-";
constexpr std::string_view kOpenAiKeyPrefix = "sk-";
constexpr std::size_t kOpenAiKeyMinLength = 20;

constexpr std::string_view kProblemTooLarge = "Clipboard text too large ({} bytes). Maximum allowed: {} bytes (50KB)";
constexpr std::string_view kFollowUpTooLarge = "Text too large ({} bytes). Maximum allowed: {} bytes (50KB)";

const KindSpec kKinds[] = {
    {ExtractionKind::Problem, "problem_extraction", "", &problem_extraction_schema,
     "Failed to parse extraction result: {}. Content: {}",
     "Primary extraction model '{}' failed ({}), falling back to '{}'", kProblemTooLarge},
    {ExtractionKind::DebugContext, "debug_extraction", DEBUG_EXTRACTION_SCHEMA_TEXT, &debug_extraction_schema,
     "Failed to parse debug extraction result: {}. Content: {}",
     "Primary debug extraction model '{}' failed ({}), falling back to '{}'", kFollowUpTooLarge},
    {ExtractionKind::DesignEnhancement, "design_enhance_extraction", DESIGN_ENHANCE_EXTRACTION_SCHEMA_TEXT,
     &design_enhance_extraction_schema, "Failed to parse design enhance extraction result: {}. Content: {}",
     "Primary design enhance extraction model '{}' failed ({}), falling back to '{}'", kFollowUpTooLarge},
};

std::optional<std::string_view> pasted_text(const ExtractionSource& source) {
  if (source.input == ExtractionInput::Text) return source.content;
  return std::nullopt;
}

// The steps both providers share before their client: the checked screenshot, if any.
std::expected<std::optional<CheckedDataUrl>, std::string> decode_screenshot(const ExtractionSource& source) {
  if (source.input != ExtractionInput::Screenshot) return std::optional<CheckedDataUrl>();
  auto image = check_data_url(source.content);
  if (!image) return std::unexpected(std::move(image.error()));
  return std::optional<CheckedDataUrl>(std::move(*image));
}

std::expected<ExtractionPrompts, std::string> prompts_for(Provider provider, const ExtractionCall& call) {
  return assemble_extraction_prompts(provider, call.kind, call.mode, call.language, kind_spec(call.kind).schema_text,
                                     pasted_text(call.source));
}

std::string openai_empty_content(const std::string& finish_reason) {
  const std::string_view reason =
      finish_reason == "length"
          ? "Response was truncated due to token limit. The problem may be too complex. Try capturing a smaller "
            "portion of the screen or simplifying the problem."
          : "OpenAI returned empty content";
  return fmt::format("{} (finish_reason: {})", reason, finish_reason);
}

}  // namespace

const KindSpec& kind_spec(ExtractionKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

std::expected<void, std::string> validate_claude_key_format(std::string_view key) {
  if (!key.starts_with(kClaudeKeyPrefix))
    return std::unexpected(
        fmt::format("Invalid Claude API key format. Claude API keys should start with '{}'", kClaudeKeyPrefix));
  return {};
}

std::expected<void, std::string> validate_openai_key_format(std::string_view key) {
  if (!key.starts_with(kOpenAiKeyPrefix))
    return std::unexpected(
        fmt::format("Invalid API key format. OpenAI API keys should start with '{}'", kOpenAiKeyPrefix));
  if (key.size() < kOpenAiKeyMinLength) return std::unexpected(std::string("API key is too short to be valid"));
  return {};
}

std::expected<std::string, std::string> claude_extraction_answer(std::string_view key, const ExtractionCall& call) {
  if (auto ok = validate_claude_key_format(key); !ok) return std::unexpected(std::move(ok.error()));
  auto image = decode_screenshot(call.source);
  if (!image) return std::unexpected(std::move(image.error()));

  auto config = claude_client::ClaudeConfig::create(std::string(key));
  config.timeout = kRequestTimeout;
  auto client = claude_client::ClaudeClient::create(std::move(config));
  if (!client) return std::unexpected(std::move(client.error()));

  auto prompts = prompts_for(Provider::Claude, call);
  if (!prompts) return std::unexpected(std::move(prompts.error()));

  std::vector<claude_client::ClaudeMessage> messages;
  if (*image) {
    messages.push_back(claude_client::claude_user_message_with_base64_image(
        std::move(prompts->user), std::string((*image)->base64), std::move((*image)->media_type)));
  } else {
    messages.push_back(claude_client::claude_user_message(std::move(prompts->user)));
  }

  auto response = claude_client::claude_send_message(
      *client, std::string(call.model), models::model_max_tokens(call.model), 0.0f, std::move(prompts->system),
      std::move(messages), kind_spec(call.kind).schema_copy());
  if (!response) return std::unexpected(std::move(response.error()));
  // Only the first block counts; the stop reason is not read.
  if (response->content.empty()) return std::unexpected(std::string("Claude API returned no text content"));
  return std::move(response->content.front().text);
}

std::expected<std::string, std::string> openai_extraction_answer(std::string_view key, const ExtractionCall& call) {
  namespace oa = tdrl_openai_client;
  if (auto ok = validate_openai_key_format(key); !ok) return std::unexpected(std::move(ok.error()));
  auto image = decode_screenshot(call.source);
  if (!image) return std::unexpected(std::move(image.error()));

  auto config = oa::new_client_config(std::string(key));
  config.timeout = kRequestTimeout;
  config.max_retries = kOpenAiRetries;
  auto client = oa::client_new(std::move(config));
  if (!client) return std::unexpected(client.error().text());

  std::optional<oa::ContentPart> image_part;
  if (*image) {
    image_part = oa::image_content_part_base64((*image)->base64, (*image)->media_type);
  }

  auto prompts = prompts_for(Provider::OpenAI, call);
  if (!prompts) return std::unexpected(std::move(prompts.error()));

  std::vector<oa::ChatMessage> messages;
  messages.push_back(oa::system_message(std::move(prompts->system)));
  if (image_part) {
    std::vector<oa::ContentPart> parts;
    parts.push_back(std::move(*image_part));
    messages.push_back(oa::user_message_with_images(std::move(prompts->user), std::move(parts)));
  } else {
    messages.push_back(oa::user_message(std::move(prompts->user)));
  }

  const KindSpec& spec = kind_spec(call.kind);
  auto params = oa::new_chat_request(std::string(call.model));
  params.temperature = 0.0f;
  params.max_tokens = models::model_max_tokens(call.model);
  params = oa::with_json_schema(std::move(params), std::string(spec.schema_name), spec.schema_copy());

  auto response = oa::chat_completion(*client, std::move(messages), params);
  if (!response) return std::unexpected(fmt::format("OpenAI API error: {}", response.error().text()));
  if (response->choices.empty()) return std::unexpected(std::string("OpenAI API returned no choices"));
  auto& answer = response->choices.front();
  if (answer.message.refusal)
    return std::unexpected(fmt::format("OpenAI refused the request: {}", *answer.message.refusal));
  if (answer.message.content.empty()) return std::unexpected(openai_empty_content(answer.finish_reason));
  return std::move(answer.message.content);
}

template <class Record>
std::expected<Record, std::string> request_extraction(std::string_view key, ExtractionSource source,
                                                      std::string_view model, std::string_view language,
                                                      std::string_view mode) {
  const ExtractionCall call{RecordKind<Record>::kind, source, model, language, mode};
  auto answer = models::provider_of(model) == Provider::Claude ? claude_extraction_answer(key, call)
                                                               : openai_extraction_answer(key, call);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The whole text is the record: no fence or surrounding prose is cut away.
  auto record = RecordKind<Record>::parse(*answer);
  if (!record)
    return std::unexpected(fmt::format(fmt::runtime(kind_spec(call.kind).parse_failure), record.error(), *answer));
  return std::move(*record);
}

template std::expected<ProblemExtraction, std::string> request_extraction<ProblemExtraction>(
    std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);
template std::expected<DebugExtraction, std::string> request_extraction<DebugExtraction>(
    std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);
template std::expected<DesignEnhanceExtraction, std::string> request_extraction<DesignEnhanceExtraction>(
    std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);

}  // namespace tindrel::extraction
