#pragma once
// The provider key for a model id, read from the environment on every call.
#include <expected>
#include <string>
#include <string_view>

namespace tindrel::brackenfold {

std::expected<std::string, std::string> api_key_for_model(std::string_view model_id);

}  // namespace tindrel::brackenfold
