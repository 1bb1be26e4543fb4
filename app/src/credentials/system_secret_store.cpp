/*
 * Keeps one secret per user name in the desktop keyring through libsecret, filed under a fixed
 * service name plus that user name. The three operations share one path: copy the views into
 * strings, because libsecret needs C strings that end in a null byte, arm a Deadline, make the
 * blocking call, and turn a failure into text with take_error. The Deadline has to stay alive
 * until take_error has run, since its cancelled state is what tells a time-out from another
 * failure.
 */
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "credentials/secret_store.hpp"

namespace tindrel::credentials {
namespace {

constexpr const char* kService = "tindrel-ai";

const SecretSchema* schema() {
  // Built once, on first use. With SECRET_SCHEMA_NONE libsecret also matches the schema name, so
  // changing the name or an attribute key makes entries already stored impossible to find. The
  // null name ends the attribute list.
  static const SecretSchema s = [] {
    SecretSchema v{};
    v.name = "com.tindrel.tindrel-ai";
    v.flags = SECRET_SCHEMA_NONE;
    v.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    v.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
    v.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return v;
  }();
  return &s;
}

// Cancels the call it guards when the call outlives the time-out (a hung or prompting
// keyring daemon would otherwise block for 50 s or forever).
class Deadline {
 public:
  explicit Deadline(int timeout_ms) : cancellable_(g_cancellable_new()) {
    watchdog_ = std::thread([this, timeout_ms] {
      std::unique_lock lock(mutex_);
      // The predicate covers spurious wake-ups and a destructor that set done_ before this thread
      // began to wait. With 5000 ms, a call that ends after 200 ms wakes the thread at once and
      // nothing is cancelled.
      if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return done_; }))
        g_cancellable_cancel(cancellable_);
    });
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    // The thread may still be using cancellable_, so it has to finish before the reference is
    // dropped.
    watchdog_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watchdog_;
};

std::string take_error(GError* error, const char* fallback, const Deadline& deadline) {
  // Checked first, so callers get kStoreTimedOut and not GLib's own cancellation text. Takes
  // ownership of the error and frees it on each path.
  if (g_cancellable_is_cancelled(deadline.get())) {
    if (error) g_error_free(error);
    return std::string(kStoreTimedOut);
  }
  if (!error) return fallback;
  std::string text = error->message ? error->message : fallback;
  g_error_free(error);
  return text;
}

class SystemSecretStore final : public SecretStore {
 public:
  explicit SystemSecretStore(int timeout_ms) : timeout_ms_(timeout_ms) {}

  std::expected<std::string, std::string> get(std::string_view user) override {
    const std::string name(user);
    Deadline deadline(timeout_ms_);
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), deadline.get(), &error, "service", kService, "username",
                                               name.c_str(), nullptr);
    // A null value with no error set means that no entry matched, which is when the fallback text
    // is used.
    if (!value) return std::unexpected(take_error(error, "No matching entry found in secure storage", deadline));
    std::string out(value);
    secret_password_free(value);
    return out;
  }

  std::expected<void, std::string> set(std::string_view user, std::string_view value) override {
    const std::string name(user);
    const std::string secret(value);
    const std::string label = "tindrel-ai " + name;
    Deadline deadline(timeout_ms_);
    GError* error = nullptr;
    // An entry with the same attributes is replaced, not duplicated.
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                             deadline.get(), &error, "service", kService, "username", name.c_str(),
                                             nullptr);
    if (!ok) return std::unexpected(take_error(error, "the store refused the entry", deadline));
    return {};
  }

  std::expected<void, std::string> remove(std::string_view user) override {
    const std::string name(user);
    Deadline deadline(timeout_ms_);
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), deadline.get(), &error, "service", kService, "username",
                                                  name.c_str(), nullptr);
    if (!removed) return std::unexpected(take_error(error, "No matching entry found in secure storage", deadline));
    return {};
  }

 private:
  int timeout_ms_;
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store(int timeout_ms) {
  return std::make_unique<SystemSecretStore>(timeout_ms);
}

}  // namespace tindrel::credentials
