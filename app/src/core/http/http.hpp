#pragma once
// The application's HTTP transport: the libcurl engine shared with the OpenAI library (which
// sits below the application and so owns it), under the application's own names.
#include "tdrl_openai_client/http.hpp"

namespace tindrel::core::http {

using tdrl_openai_client::http::canonical_reason;
using tdrl_openai_client::http::Client;
using tdrl_openai_client::http::Failure;
using tdrl_openai_client::http::FailureKind;
using tdrl_openai_client::http::is_valid_header_value;
using tdrl_openai_client::http::kMaxBodyBytes;
using tdrl_openai_client::http::LineEndNormalizer;
using tdrl_openai_client::http::Method;
using tdrl_openai_client::http::Phase;
using tdrl_openai_client::http::PoolSettings;
using tdrl_openai_client::http::Request;
using tdrl_openai_client::http::Response;
using tdrl_openai_client::http::size_text;
using tdrl_openai_client::http::status_error_text;
using tdrl_openai_client::http::status_with_reason;
using tdrl_openai_client::http::utf8_lossy;
using tdrl_openai_client::http::Utf8StreamDecoder;

}  // namespace tindrel::core::http
