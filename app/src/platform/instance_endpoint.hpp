#pragma once
// One running copy per user session. The first launch claims a Unix socket and listens on it;
// a later launch finds it and hands its command line and working directory over. The socket
// lives in $XDG_RUNTIME_DIR, guarded by a lock file so a socket left by a crashed copy is
// recognised as stale; without that folder an abstract socket named after the application and
// the user id serves (it vanishes with its owner). Only peers of the same user are accepted,
// on both sides.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tindrel::platform {

struct EndpointAddress {
  std::string socket_path;    // empty: the abstract name is used
  std::string abstract_name;  // without the leading NUL
  std::string lock_path;      // beside socket_path
};

// `runtime_dir` counts only when it is an absolute path.
EndpointAddress endpoint_address(std::string_view app_id, const std::optional<std::string>& runtime_dir, uid_t uid);
EndpointAddress current_endpoint_address(std::string_view app_id);

struct LaunchMessage {
  std::vector<std::string> args;
  std::string cwd;
  bool operator==(const LaunchMessage&) const = default;
};

inline constexpr std::size_t kMaxLaunchBytes = 4 * 1024 * 1024;

std::string encode_launch(const LaunchMessage& message);

// Reads a launch message as its bytes arrive, in any pieces.
class LaunchDecoder {
 public:
  enum class State { NeedMore, Done, Invalid };
  State feed(std::string_view bytes);
  State state() const { return state_; }
  const LaunchMessage& message() const { return message_; }

 private:
  State parse();
  std::string buffer_;
  State state_ = State::NeedMore;
  LaunchMessage message_;
};

inline constexpr char kLaunchAccepted = 'K';

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd();
  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The first copy's side: a non-blocking listening socket, held with its lock until destroyed.
class InstanceListener {
 public:
  InstanceListener(OwnedFd socket, OwnedFd lock, std::string socket_path);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  int fd() const { return socket_.get(); }
  // The next waiting connection of this user (non-blocking), or an empty fd when none waits.
  // Connections of other users are closed unread.
  OwnedFd accept_same_user();

 private:
  OwnedFd socket_;
  OwnedFd lock_;
  std::string socket_path_;
};

// A later copy's side: connected to the first copy.
struct RunningInstance {
  OwnedFd connection;
};

using Claim = std::variant<std::unique_ptr<InstanceListener>, RunningInstance>;

// Becomes the first copy or finds it. Fails when the endpoint can be neither claimed nor
// reached (`patience` bounds the wait for a copy that holds the lock but is not listening yet).
std::expected<Claim, std::string> claim_endpoint(const EndpointAddress& address,
                                                 std::chrono::milliseconds patience = std::chrono::seconds(3));

// Sends the launch and waits for the first copy's acceptance.
std::expected<void, std::string> hand_over(RunningInstance& instance, const LaunchMessage& message,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The first copy's answer to a launch it has read whole: false when the later copy has gone
// meanwhile (it gave up waiting, and told its caller so), and the launch must be dropped.
bool accept_launch(int connection);

std::string current_working_directory();

}  // namespace tindrel::platform
