#pragma once
// Strict typed reading of JSON records, one decoder per type for both sources:
//   read_text<T>(text)   the whole text holds one value; faults name "line L column C";
//                        a repeated key fails; nesting is limited (events.hpp).
//   read_value<T>(json)  an already parsed value; no positions.
// A record declares its fields once, in declaration order (the order of the positional form):
//   template <> struct json::Record<Example> {
//     static constexpr std::string_view name = "Example";
//     static constexpr auto fields = std::make_tuple(
//         json::required("input", &Example::input),
//         json::optional("explanation", &Example::explanation).omit_when_absent());
//   };
// required: must be present in both forms. optional (std::optional members): may be absent from
// an object, never from an array; null means absent. defaulted: may be absent from both; takes the
// member's initial value or the given fallback. Unknown keys are skipped. Enumerations of unit
// values declare json::Variants<E>. Complaint texts: complaints.hpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tdrl_json/complaints.hpp"
#include "tdrl_json/events.hpp"

namespace tdrl_json {

template <class T>
using Result = std::expected<T, std::string>;

// " at line L column C" of the byte `offset` of `text`, the column counting the bytes before it
// on its line.
std::string position_in(std::string_view text, std::size_t offset);

// A cursor over the events of one document.
class Reader {
 public:
  static Reader of_text(std::string_view text);
  static Reader of_value(const nlohmann::json& value);

  bool from_text() const { return from_text_; }
  Event& peek() { return events_[at_]; }
  // The next event; the end of input and a fault are never passed.
  Event& take() {
    Event& e = events_[at_];
    if (e.kind != Kind::end && e.kind != Kind::error) ++at_;
    return e;
  }

  // The message with the position of `at` on the text path.
  std::string complaint(const Event& at, std::string_view message) const;
  // The invalid-type complaint for `found`, or the syntax fault when `found` is one.
  std::string type_error(const Event& found, std::string_view expected) const;
  std::string value_error(const Event& found, std::string_view expected) const;
  // The fault standing at `at` (syntax fault, or "expected value" for a misplaced event).
  std::string syntax(const Event& at) const;

  Result<void> skip();    // one whole value
  Result<void> finish();  // nothing but white space follows

 private:
  Reader(std::vector<Event> events, std::string_view text, bool from_text)
      : events_(std::move(events)), text_(text), from_text_(from_text) {}
  std::vector<Event> events_;
  std::size_t at_ = 0;
  std::string_view text_;
  bool from_text_;
};

template <class T>
struct Decode;

template <class T>
struct Record;  // specialised per record type

template <class E>
struct Variants;  // specialised per enumeration: static constexpr std::array<std::pair<std::string_view, E>, N> values

// Each release of clang-format lays out a requires-expression its own way: kept as written.
// clang-format off
template <class T>
concept IsRecord = requires {
  Record<T>::fields;
  Record<T>::name;
};
template <class E>
concept IsEnum = requires {
  Variants<E>::values;
};
// clang-format on

template <class T>
Result<T> read(Reader& r) {
  return Decode<T>::read(r);
}

template <class T>
Result<T> read_text(std::string_view text) {
  Reader r = Reader::of_text(text);
  auto v = Decode<T>::read(r);
  if (!v) return v;
  if (auto done = r.finish(); !done) return std::unexpected(std::move(done.error()));
  return v;
}

template <class T>
Result<T> read_value(const nlohmann::json& value) {
  Reader r = Reader::of_value(value);
  return Decode<T>::read(r);
}

// ---- primitives -------------------------------------------------------------------------------

template <>
struct Decode<std::string> {
  static Result<std::string> read(Reader& r) {
    Event& e = r.take();
    if (e.kind != Kind::string) return std::unexpected(r.type_error(e, "a string"));
    return std::move(e.text);
  }
};

template <>
struct Decode<bool> {
  static Result<bool> read(Reader& r) {
    Event& e = r.take();
    if (e.kind != Kind::boolean) return std::unexpected(r.type_error(e, "a boolean"));
    return e.boolean;
  }
};

template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Decode<I> {
  static Result<I> read(Reader& r) {
    Event& e = r.take();
    constexpr std::string_view name = integer_name<I>();
    if (e.kind == Kind::unsigned_integer) {
      if (!std::in_range<I>(e.u)) return std::unexpected(r.value_error(e, name));
      return static_cast<I>(e.u);
    }
    if (e.kind == Kind::integer) {
      if (!std::in_range<I>(e.i)) return std::unexpected(r.value_error(e, name));
      return static_cast<I>(e.i);
    }
    return std::unexpected(r.type_error(e, name));
  }
};

template <class F>
  requires std::is_floating_point_v<F>
struct Decode<F> {
  static Result<F> read(Reader& r) {
    Event& e = r.take();
    switch (e.kind) {
      case Kind::floating: return static_cast<F>(e.f);
      case Kind::integer: return static_cast<F>(e.i);
      case Kind::unsigned_integer: return static_cast<F>(e.u);
      default: return std::unexpected(r.type_error(e, sizeof(F) == 4 ? "f32" : "f64"));
    }
  }
};

template <class T>
struct Decode<std::optional<T>> {
  static Result<std::optional<T>> read(Reader& r) {
    if (r.peek().kind == Kind::null) {
      r.take();
      return std::optional<T>{};
    }
    auto v = Decode<T>::read(r);
    if (!v) return std::unexpected(std::move(v.error()));
    return std::optional<T>(std::move(*v));
  }
};

template <class T>
struct Decode<std::vector<T>> {
  static Result<std::vector<T>> read(Reader& r) {
    Event& open = r.take();
    if (open.kind != Kind::begin_array) return std::unexpected(r.type_error(open, "a sequence"));
    std::vector<T> out;
    while (r.peek().kind != Kind::end_array) {
      auto v = Decode<T>::read(r);
      if (!v) return std::unexpected(std::move(v.error()));
      out.push_back(std::move(*v));
    }
    r.take();
    return out;
  }
};

// Any value, kept as it stands (key order included).
template <class BasicJson>
  requires std::is_same_v<BasicJson, nlohmann::json> || std::is_same_v<BasicJson, nlohmann::ordered_json>
struct Decode<BasicJson> {
  static Result<BasicJson> read(Reader& r) {
    BasicJson root;
    std::vector<BasicJson*> open;  // containers being filled
    std::string key;
    auto place = [&](BasicJson v) -> BasicJson* {
      if (open.empty()) {
        root = std::move(v);
        return &root;
      }
      BasicJson& parent = *open.back();
      if (parent.is_object()) return &(parent[key] = std::move(v));
      parent.push_back(std::move(v));
      return &parent.back();
    };
    do {
      Event& e = r.take();
      switch (e.kind) {
        case Kind::null: place(nullptr); break;
        case Kind::boolean: place(e.boolean); break;
        case Kind::integer: place(e.i); break;
        case Kind::unsigned_integer: place(e.u); break;
        case Kind::floating: place(e.f); break;
        case Kind::string: place(std::move(e.text)); break;
        case Kind::key: key = std::move(e.text); break;
        case Kind::begin_object: open.push_back(place(BasicJson::object())); break;
        case Kind::begin_array: open.push_back(place(BasicJson::array())); break;
        case Kind::end_object:
        case Kind::end_array: open.pop_back(); break;
        default: return std::unexpected(r.syntax(e));
      }
    } while (!open.empty());
    return root;
  }
};

// ---- enumerations -----------------------------------------------------------------------------

template <class E>
std::string unknown_variant_of(std::string_view name) {
  constexpr auto& values = Variants<E>::values;
  std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(values)>>> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = values[i].first;
  return unknown_variant(name, names.data(), names.size());
}

template <class E>
std::optional<E> variant_named(std::string_view name) {
  for (const auto& [n, v] : Variants<E>::values) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// A unit value: its name as a string, or an object with that one key and null.
template <IsEnum E>
struct Decode<E> {
  static Result<E> read(Reader& r) {
    Event& e = r.take();
    if (e.kind == Kind::string) {
      auto v = variant_named<E>(e.text);
      if (!v) return std::unexpected(r.complaint(e, unknown_variant_of<E>(e.text)));
      return *v;
    }
    if (e.kind == Kind::begin_object) {
      if (!r.from_text() && e.u != 1) return std::unexpected(invalid_value("map", "map with a single key"));
      Event& k = r.take();
      if (k.kind != Kind::key) return std::unexpected(r.syntax(k));
      auto v = variant_named<E>(k.text);
      if (!v) return std::unexpected(r.complaint(k, unknown_variant_of<E>(k.text)));
      Event& unit = r.take();
      if (unit.kind != Kind::null) return std::unexpected(r.type_error(unit, "unit"));
      Event& close = r.take();
      if (close.kind != Kind::end_object) return std::unexpected(r.syntax(close));
      return *v;
    }
    if (r.from_text()) return std::unexpected(r.syntax(e));
    return std::unexpected(r.type_error(e, "string or map"));
  }
};

// ---- records ----------------------------------------------------------------------------------

enum class Presence : std::uint8_t { required, optional, defaulted };

template <class Owner, class Member>
struct Field {
  using owner_type = Owner;
  using member_type = Member;
  std::string_view key;
  Member Owner::*member;
  Presence presence;
  std::string_view alias{};
  Member (*fallback)() = nullptr;               // value of an absent defaulted field
  Result<Member> (*reader)(Reader&) = nullptr;  // replaces the type's own reading
  bool omit_absent = false;                     // writer leaves an absent optional out

  constexpr Field also(std::string_view other_key) const {
    Field f = *this;
    f.alias = other_key;
    return f;
  }
  constexpr Field read_with(Result<Member> (*custom)(Reader&)) const {
    Field f = *this;
    f.reader = custom;
    return f;
  }
  constexpr Field omit_when_absent() const {
    Field f = *this;
    f.omit_absent = true;
    return f;
  }
  bool matches(std::string_view k) const { return k == key || (!alias.empty() && k == alias); }
  Result<Member> read_member(Reader& r) const { return reader ? reader(r) : Decode<Member>::read(r); }
};

template <class O, class M>
constexpr Field<O, M> required(std::string_view key, M O::*member) {
  return {key, member, Presence::required};
}
template <class O, class M>
constexpr Field<O, std::optional<M>> optional(std::string_view key, std::optional<M> O::*member) {
  return {key, member, Presence::optional};
}
template <class O, class M>
constexpr Field<O, M> defaulted(std::string_view key, M O::*member, M (*fallback)() = nullptr) {
  return {key, member, Presence::defaulted, {}, fallback};
}

template <class T>
std::string struct_expecting() {
  return fmt::format("struct {}", Record<T>::name);
}
template <class T>
std::string struct_expecting_elements() {
  return fmt::format("struct {} with {} elements", Record<T>::name,
                     std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>);
}

namespace detail {

template <class T, class Fn, std::size_t... I>
bool for_each_field(Fn&& fn, std::index_sequence<I...>) {
  return (fn(std::get<I>(Record<T>::fields), std::integral_constant<std::size_t, I>{}) && ...);
}
template <class T, class Fn>
bool for_each_field(Fn&& fn) {
  constexpr auto n = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
  return for_each_field<T>(std::forward<Fn>(fn), std::make_index_sequence<n>{});
}

template <class F, class T>
void settle_absent(const F& field, T& out) {
  if (field.fallback) out.*(field.member) = field.fallback();
}

// The field's value into `out`; false with `error` set on a fault.
template <class F, class T>
bool read_into(const F& field, Reader& r, T& out, std::string& error) {
  auto v = field.read_member(r);
  if (!v) {
    error = std::move(v.error());
    return false;
  }
  out.*(field.member) = std::move(*v);
  return true;
}

template <class T>
Result<T> read_keyed(Reader& r) {
  constexpr auto n = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
  T out{};
  std::array<bool, n> seen{};
  std::string error;
  for (;;) {
    Event& k = r.take();
    if (k.kind == Kind::end_object) {
      for_each_field<T>([&](const auto& field, auto index) {
        if (seen[index]) return true;
        if (field.presence == Presence::required) {
          error = r.complaint(k, missing_field(field.key));
          return false;
        }
        settle_absent(field, out);
        return true;
      });
      if (!error.empty()) return std::unexpected(std::move(error));
      return out;
    }
    if (k.kind != Kind::key) return std::unexpected(r.syntax(k));
    bool known = false;
    for_each_field<T>([&](const auto& field, auto index) {
      if (!field.matches(k.text)) return true;
      known = true;
      if (seen[index]) {
        error = r.complaint(k, duplicate_field(field.key));
        return false;
      }
      seen[index] = true;
      read_into(field, r, out, error);
      return false;
    });
    if (!error.empty()) return std::unexpected(std::move(error));
    if (!known) {
      if (auto s = r.skip(); !s) return std::unexpected(std::move(s.error()));
    }
  }
}

template <class T>
Result<T> read_positional(Reader& r, std::size_t length) {
  T out{};
  std::string error;
  bool ended = false;
  for_each_field<T>([&](const auto& field, auto index) {
    if (!ended && r.peek().kind == Kind::end_array) ended = true;
    if (ended) {
      if (field.presence != Presence::defaulted) {
        error = r.complaint(r.peek(), invalid_length(index, struct_expecting_elements<T>()));
        return false;
      }
      settle_absent(field, out);
      return true;
    }
    return read_into(field, r, out, error);
  });
  if (!error.empty()) return std::unexpected(std::move(error));
  Event& close = r.take();
  if (close.kind == Kind::end_array) return out;
  if (!r.from_text()) return std::unexpected(invalid_length(length, "fewer elements in array"));
  if (close.kind == Kind::error) return std::unexpected(r.syntax(close));
  return std::unexpected(r.complaint(close, "trailing characters"));
}

}  // namespace detail

// An object (keyed form) or an array (positional form).
template <IsRecord T>
struct Decode<T> {
  static Result<T> read(Reader& r) {
    Event& open = r.take();
    if (open.kind == Kind::begin_object) return detail::read_keyed<T>(r);
    if (open.kind == Kind::begin_array) return detail::read_positional<T>(r, open.u);
    return std::unexpected(r.type_error(open, struct_expecting<T>()));
  }
};

}  // namespace tdrl_json
