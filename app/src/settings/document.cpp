/*
 * Builds the default document from the member initializers plus the one value they lack, the
 * catalogue's default model.
 */
#include "settings/document.hpp"

#include "models/queries.hpp"

namespace tindrel::settings {

LlmSettings default_llm_settings() {
  LlmSettings llm;
  llm.model = models::default_model_id();
  return llm;
}

Settings default_settings() {
  Settings s;
  s.llm = default_llm_settings();
  return s;
}

}  // namespace tindrel::settings
