#pragma once
// The key of the credentials file: Argon2id over a password bound to the user, the host and
// the directory, with the salt kept in ".credentials.salt". Nothing of it is stored or logged.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "credentials/aes_gcm.hpp"

namespace tindrel::credentials {

inline constexpr std::size_t kSaltSize = 32;
inline constexpr const char* kSaltFileName = ".credentials.salt";

// The parts of the password; empty optional = could not be read (the placeholder is used).
struct PasswordParts {
  std::optional<std::string> user_name;
  std::optional<std::string> host_name;
  std::filesystem::path dir;
};

// The machine's own user and host names.
PasswordParts password_parts_for(const std::filesystem::path& dir);

// user ":" host ":" dir. These values enter every stored file key: never change them.
std::string build_password(const PasswordParts& parts);

std::expected<Bytes, std::string> load_or_create_salt(const std::filesystem::path& dir);
// The key for the file in `dir`: derived once per process while the salt and password stay the
// same (file_key_cache.hpp).
std::expected<Bytes, std::string> derive_file_key(const Bytes& salt, const std::filesystem::path& dir);
// Argon2id itself, every time.
std::expected<Bytes, std::string> derive_file_key_from(const Bytes& salt, const std::string& password);

}  // namespace tindrel::credentials
