#pragma once
// The JSON reader and writer are a library of their own below the application; the application
// names them as its own.
#include "tdrl_json/reader.hpp"

namespace tindrel::core {
namespace json = tdrl_json;
}  // namespace tindrel::core
