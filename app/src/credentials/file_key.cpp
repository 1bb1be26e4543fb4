/*
 * Produces the key of the credentials file from a stored random salt and a password made of user
 * name, host name and directory. The salt is read, or created on first use, by
 * load_or_create_salt; derive_file_key then builds the password and asks the process cache, which
 * runs Argon2id through derive_file_key_from when it holds no match. A change in any of these
 * inputs gives another key and makes the existing file unreadable.
 */
#include "credentials/file_key.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "credentials/file_key_cache.hpp"
#include "platform/private_files.hpp"

namespace tindrel::credentials {
namespace fs = std::filesystem;
namespace {

constexpr char kSeparator = ':';
constexpr std::string_view kUnknownUser = "unknown";
constexpr std::string_view kUnknownHost = "unknown";

// Empty or non-UTF-8 names count as unreadable, so build_password puts its placeholder there.
std::optional<std::string> utf8_or_none(std::string s) {
  if (s.empty() || !core::valid_utf8(s)) return std::nullopt;
  return s;
}

// Asks the user database for the effective user rather than reading an environment variable, so
// the key does not change with how the program was started.
std::optional<std::string> login_name() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
  // name points into buf and is copied before buf goes away.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_name) return std::nullopt;
  return utf8_or_none(pw.pw_name);
}

std::optional<std::string> host_name() {
  char buf[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is offered, so the last zero stays and the name is terminated
  // even if it was cut.
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  return utf8_or_none(buf);
}

}  // namespace

PasswordParts password_parts_for(const fs::path& dir) { return {login_name(), host_name(), dir}; }

// User "u1", an unreadable host and directory "/home/u1/cfg" give "u1:unknown:/home/u1/cfg".
std::string build_password(const PasswordParts& parts) {
  std::string out(parts.user_name.value_or(std::string(kUnknownUser)));
  out += kSeparator;
  out += parts.host_name.value_or(std::string(kUnknownHost));
  out += kSeparator;
  out += parts.dir.string();
  return out;
}

std::expected<Bytes, std::string> load_or_create_salt(const fs::path& dir) {
  const fs::path file = dir / kSaltFileName;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    auto salt = random_bytes(kSaltSize);
    if (!salt) return std::unexpected(fmt::format("Failed to write salt file: {}", salt.error()));
    if (auto made = platform::create_private_dir(dir); !made)
      return std::unexpected(fmt::format("Failed to create config directory: {}", made.error()));
    // Exclusive creation lets one of two racing processes win. The loser falls through and reads
    // the winner's salt; using its own would seal a file that nobody could open later.
    auto written = platform::create_private_file_exclusive(file, core::base64::encode(*salt));
    if (written) return *salt;
    // Another writer created it first: its salt is the one that counts.
    if (::stat(file.c_str(), &st) != 0)
      return std::unexpected(fmt::format("Failed to write salt file: {}", written.error()));
  }
  auto text = platform::read_whole_file(file);
  if (!text) return std::unexpected(fmt::format("Failed to read salt file: {}", text.error()));
  std::string_view trimmed = *text;
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  // For "  AB\n" this drops 2 characters, then 3 - (1 + 1) = 1 from the end, leaving "AB". With
  // nothing but white space, min() turns npos into the full size, and npos + 1 wraps to 0, so the
  // result is empty without going out of range.
  trimmed.remove_prefix(std::min(trimmed.size(), trimmed.find_first_not_of(kSpace)));
  trimmed.remove_suffix(trimmed.size() - (trimmed.find_last_not_of(kSpace) + 1));
  auto salt = core::base64::decode(trimmed);
  if (!salt) return std::unexpected(fmt::format("Failed to decode salt: {}", salt.error()));
  if (salt->size() != kSaltSize) return std::unexpected(std::string("Invalid salt length"));
  return *salt;
}

std::expected<Bytes, std::string> derive_file_key_from(const Bytes& salt, const std::string& password) {
  // The envelope does not record these costs, so changing one makes existing files unreadable.
  // 19456 KiB are 19 MiB for each derivation.
  constexpr std::uint32_t kPasses = 2;
  constexpr std::uint32_t kMemoryKib = 19456;
  constexpr std::uint32_t kLanes = 1;
  Bytes key(kKeySize);
  int rc = argon2_hash(kPasses, kMemoryKib, kLanes, password.data(), password.size(), salt.data(), salt.size(),
                       key.data(), key.size(), nullptr, 0, Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) return std::unexpected(fmt::format("Failed to derive key: {}", argon2_error_message(rc)));
  return key;
}

std::expected<Bytes, std::string> derive_file_key(const Bytes& salt, const fs::path& dir) {
  std::string password = build_password(password_parts_for(dir));
  auto key = process_file_key_cache().key(salt, password);
  // Wiped whether or not the derivation worked.
  OPENSSL_cleanse(password.data(), password.size());
  return key;
}

}  // namespace tindrel::credentials
