#pragma once
// OpenAI Chat Completions client library. Depends on nothing of the application.
namespace tdrl_openai_client {
inline constexpr const char* kLogTarget = "tdrl_openai_client";
}  // namespace tdrl_openai_client
