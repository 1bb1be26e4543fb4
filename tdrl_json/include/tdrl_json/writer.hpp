#pragma once
// Writing records as ordered JSON from the same field tables the readers use: keys in
// declaration order, an absent optional as null unless its field says omit_when_absent(),
// 32-bit floats in their shortest decimal form (0.2, not 0.20000000298023224).
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "tdrl_json/reader.hpp"

namespace tdrl_json {

// The double whose shortest decimal is the float's shortest decimal.
double widen_shortest(float value);

template <class T>
nlohmann::ordered_json write(const T& value);

namespace detail {

template <class T>
struct Encode {
  static nlohmann::ordered_json write(const T& v) { return v; }
};
template <>
struct Encode<float> {
  static nlohmann::ordered_json write(float v) { return widen_shortest(v); }
};
template <class T>
struct Encode<std::optional<T>> {
  static nlohmann::ordered_json write(const std::optional<T>& v) {
    return v ? Encode<T>::write(*v) : nlohmann::ordered_json(nullptr);
  }
};
template <class T>
struct Encode<std::vector<T>> {
  static nlohmann::ordered_json write(const std::vector<T>& v) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& item : v) out.push_back(Encode<T>::write(item));
    return out;
  }
};
template <IsEnum E>
struct Encode<E> {
  static nlohmann::ordered_json write(E v) {
    for (const auto& [name, value] : Variants<E>::values) {
      if (value == v) return std::string(name);
    }
    return nullptr;
  }
};
template <IsRecord T>
void append_fields(const T& v, nlohmann::ordered_json& out);

template <IsRecord T>
struct Encode<T> {
  static nlohmann::ordered_json write(const T& v) {
    auto out = nlohmann::ordered_json::object();
    append_fields(v, out);
    return out;
  }
};

// The record's members, appended to an object being written.
template <IsRecord T>
void append_fields(const T& v, nlohmann::ordered_json& out) {
  for_each_field<T>([&](const auto& field, auto) {
    const auto& member = v.*(field.member);
    if constexpr (requires { member.has_value(); }) {
      if (field.omit_absent && !member.has_value()) return true;
    }
    out[std::string(field.key)] = Encode<std::remove_cvref_t<decltype(member)>>::write(member);
    return true;
  });
}

}  // namespace detail

using detail::append_fields;

template <class T>
nlohmann::ordered_json write(const T& value) {
  return detail::Encode<T>::write(value);
}

// Compact text; invalid UTF-8 in a text is replaced rather than thrown on.
std::string dump(const nlohmann::ordered_json& value);

template <class T>
std::string write_text(const T& value) {
  return dump(write(value));
}

}  // namespace tdrl_json
