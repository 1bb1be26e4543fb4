#pragma once
// Whether a failed model request may be repeated with the fallback model: its error text
// names a transport, name-resolution, TLS, server, overload or rate-limit failure, or a broken
// stream that is not a parse failure. A bare status number names none of these: the text
// must say it ("503 Service Unavailable", "status 503", "overloaded"). And that one repetition,
// for the extraction and the generation commands alike.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "models/provider.hpp"

namespace tindrel::providers {

bool is_fallback_eligible_error(std::string_view error_text);

// What a caller says when the repetition is not made, or just before it is made; each may be
// left empty.
struct FallbackNotes {
  std::function<void()> no_fallback;                               // the catalogue names none
  std::function<void(models::Provider fallback)> no_fallback_key;  // its provider has no key
  std::function<void(std::string_view fallback, const std::string& error)> falling_back;
};

struct FallbackCall {
  std::string model;
  std::string key;
};

// After a failure of `model` with `error`: the catalogue's fallback of `model` and its
// provider's key, when the error is eligible and both are there.
std::optional<FallbackCall> fallback_call(std::string_view model, const std::string& error, const FallbackNotes& notes);

// `call(model, key)`; after an eligible failure, once more with the fallback model and its key
// (see fallback_call). The repetition is tried once: its own failure is the answer.
template <class Call>
auto with_fallback(std::string_view model, std::string_view key, const FallbackNotes& notes, Call&& call) {
  auto first = call(model, key);
  if (first) return first;
  auto second = fallback_call(model, first.error(), notes);
  if (!second) return first;
  return call(std::string_view(second->model), std::string_view(second->key));
}

}  // namespace tindrel::providers
