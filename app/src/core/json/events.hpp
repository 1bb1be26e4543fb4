#pragma once
// The JSON reader and writer live below the application, with the HTTP engine; the application
// names them as its own.
#include "tdrl_openai_client/json/events.hpp"

namespace tindrel::core {
namespace json = tdrl_openai_client::json;
}  // namespace tindrel::core
