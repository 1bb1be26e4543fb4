#include "settings/document.hpp"

#include "settings/catalogue.hpp"

namespace tindrel::settings {

LlmSettings default_llm_settings() {
  LlmSettings llm;
  llm.model = default_model_id();
  return llm;
}

Settings default_settings() {
  Settings s;
  s.llm = default_llm_settings();
  return s;
}

}  // namespace tindrel::settings
