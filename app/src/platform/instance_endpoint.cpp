/*
 * Lets one copy of the program per user own a Unix socket and receive the launches of later
 * copies. claim_endpoint() returns either a listener, for the first copy, or a connection to the
 * copy already running. A later copy sends its arguments and folder with hand_over() and waits for
 * one byte; the first copy takes the connection with accept_same_user(), feeds what it reads to
 * LaunchDecoder and confirms with accept_launch(). Both ends check that the peer runs under the
 * same user.
 */
#include "platform/instance_endpoint.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace tindrel::platform {
namespace {

constexpr std::string_view kMagic = "TDRL1";
// Nine bytes: five of magic and four of body length.
constexpr std::size_t kHeader = kMagic.size() + 4;

std::string system_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

// Low byte first, whatever the machine's order: 258 is written as 2, 1, 0, 0.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool get_u32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[static_cast<std::size_t>(i)])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

// The length is compared with what is left before anything is copied. On failure it may already
// have been consumed, so the caller has to give up on the input.
bool get_text(std::string_view& in, std::string& out) {
  std::uint32_t n = 0;
  if (!get_u32(in, n) || in.size() < n) return false;
  out.assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

// sockaddr for the address; the length covers exactly the name (abstract names have no NUL end).
std::optional<std::pair<sockaddr_un, socklen_t>> socket_address(const EndpointAddress& a) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  const std::string& name = a.socket_path.empty() ? a.abstract_name : a.socket_path;
  // One byte is kept back, for the NUL that ends a path or the one that starts an abstract name.
  std::size_t room = sizeof(sa.sun_path) - 1;
  if (name.empty() || name.size() > room) return std::nullopt;
  // The struct is zeroed, so writing from index 1 leaves the leading NUL that marks an abstract
  // name. The name "ab" then counts three bytes after the family field: the NUL and two letters.
  if (a.socket_path.empty()) {
    std::memcpy(sa.sun_path + 1, name.data(), name.size());
    return std::pair{sa, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
  }
  std::memcpy(sa.sun_path, name.data(), name.size());
  return std::pair{sa, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1)};
}

// The kernel supplies these credentials, not the peer. An abstract name has no file permissions,
// so this check is what separates users there; a failed query counts as a different user.
bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

OwnedFd new_socket(bool nonblocking) {
  return OwnedFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0));
}

// Connects to the first copy; nothing when nobody listens there.
std::expected<std::optional<RunningInstance>, std::string> try_connect(const EndpointAddress& a) {
  // Dereferenced below without a test: claim_endpoint() has already refused addresses that do not
  // fit.
  auto sa = socket_address(a);
  OwnedFd fd = new_socket(false);
  if (!fd) return std::unexpected(system_text(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa->first), sa->second) != 0) {
    int err = errno;
    // These mean that nobody answers at the moment, so claim_endpoint() may try again until its
    // deadline. Other errors end the claim.
    if (err == ECONNREFUSED || err == ENOENT || err == EAGAIN) return std::optional<RunningInstance>{};
    return std::unexpected(system_text(err));
  }
  if (!peer_is_same_user(fd.get())) {
    return std::unexpected(std::string("the single-instance endpoint is held by another user"));
  }
  return std::optional<RunningInstance>{RunningInstance{std::move(fd)}};
}

// Binds and listens; EADDRINUSE comes back as nothing.
std::expected<std::optional<OwnedFd>, std::string> try_listen(const EndpointAddress& a) {
  auto sa = socket_address(a);
  OwnedFd fd = new_socket(true);
  if (!fd) return std::unexpected(system_text(errno));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa->first), sa->second) != 0) {
    // The caller decides what a taken name means: for an abstract name claim_endpoint() goes on to
    // connect, for a socket file it has just removed it fails.
    if (errno == EADDRINUSE) return std::optional<OwnedFd>{};
    return std::unexpected(system_text(errno));
  }
  // Done before listen(), as connections are refused until then; the mode is therefore set before
  // one can succeed.
  if (!a.socket_path.empty()) ::chmod(a.socket_path.c_str(), 0600);
  if (::listen(fd.get(), 16) != 0) return std::unexpected(system_text(errno));
  return std::optional<OwnedFd>{std::move(fd)};
}

bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Worked out anew on each round, so interruptions do not stretch the wait. The cast drops
    // fractions, so less than one millisecond left counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    // Also true for a hang-up or error on the descriptor; the send or recv that follows reports
    // it.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

EndpointAddress endpoint_address(std::string_view app_id, const std::optional<std::string>& runtime_dir, uid_t uid) {
  EndpointAddress a;
  // A relative or empty runtime folder is ignored, leaving both paths empty, which the other
  // functions read as "use the abstract name".
  if (runtime_dir && !runtime_dir->empty() && runtime_dir->front() == '/') {
    std::string base = *runtime_dir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // "/run/user/1000/" gives "/run/user/1000/<app_id>.instance"; a bare "/" becomes empty here so
    // that the slash is not doubled.
    a.socket_path = fmt::format("{}/{}.instance", base == "/" ? "" : base, app_id);
    a.lock_path = a.socket_path + ".lock";
  }
  // Filled in even beside a socket path, because current_endpoint_address() may drop the paths
  // later. The uid gives each user a separate name.
  a.abstract_name = fmt::format("{}.instance.{}", app_id, uid);
  return a;
}

EndpointAddress current_endpoint_address(std::string_view app_id) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  auto address = endpoint_address(app_id, dir ? std::optional<std::string>(dir) : std::nullopt, ::geteuid());
  // A runtime folder that is missing, not ours to write, or too deep for a socket name: the
  // abstract name serves.
  if (!address.socket_path.empty() && (!socket_address(address) || ::access(dir, W_OK | X_OK) != 0)) {
    address.socket_path.clear();
    address.lock_path.clear();
  }
  return address;
}

// The body is the argument count, each argument with its length, then the folder with its length.
// For one argument "a" and folder "/" that is 4 + 5 + 5 = 14 bytes, 23 with the header.
std::string encode_launch(const LaunchMessage& m) {
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(m.args.size()));
  for (const auto& a : m.args) {
    put_u32(body, static_cast<std::uint32_t>(a.size()));
    body += a;
  }
  put_u32(body, static_cast<std::uint32_t>(m.cwd.size()));
  body += m.cwd;
  std::string out(kMagic);
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

LaunchDecoder::State LaunchDecoder::feed(std::string_view bytes) {
  // Done and Invalid are final: later bytes are ignored.
  if (state_ != State::NeedMore) return state_;
  buffer_.append(bytes);
  if (buffer_.size() > kHeader + kMaxLaunchBytes) return state_ = State::Invalid;
  return state_ = parse();
}

LaunchDecoder::State LaunchDecoder::parse() {
  std::string_view in(buffer_);
  // A wrong start is refused before the header is complete: "TD" waits for more, "GET" is Invalid
  // at once.
  if (in.size() < kHeader)
    return kMagic.starts_with(in.substr(0, std::min(in.size(), kMagic.size()))) ? State::NeedMore : State::Invalid;
  if (!in.starts_with(kMagic)) return State::Invalid;
  in.remove_prefix(kMagic.size());
  std::uint32_t body_size = 0;
  // Cannot fail, as the size test above ensures that four bytes follow the magic.
  get_u32(in, body_size);
  // Tested before waiting for the body, so an oversized announcement is refused at once.
  if (body_size > kMaxLaunchBytes) return State::Invalid;
  if (in.size() < body_size) return State::NeedMore;
  in = in.substr(0, body_size);
  std::uint32_t count = 0;
  // Each argument takes at least its four length bytes, so a 14-byte body can hold no more than 3.
  // This bounds the resize below by what was really received.
  if (!get_u32(in, count) || count > body_size / 4) return State::Invalid;
  LaunchMessage m;
  m.args.resize(count);
  for (auto& a : m.args) {
    if (!get_text(in, a)) return State::Invalid;
  }
  // The fields must fill the announced body exactly; leftover bytes make it Invalid.
  if (!get_text(in, m.cwd) || !in.empty()) return State::Invalid;
  message_ = std::move(m);
  buffer_.clear();
  return State::Done;
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  // Moving onto itself must not close the descriptor it is to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

int OwnedFd::release() { return std::exchange(fd_, -1); }

InstanceListener::InstanceListener(OwnedFd socket, OwnedFd lock, std::string socket_path)
    : socket_(std::move(socket)), lock_(std::move(lock)), socket_path_(std::move(socket_path)) {}

InstanceListener::~InstanceListener() {
  // Still holding the lock: the socket file is ours to remove.
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

// Returns an empty descriptor when no connection is waiting, as the listening socket does not
// block, or on an error not worth repeating. A connection from another user is closed as fd leaves
// scope, and the loop takes the next one.
OwnedFd InstanceListener::accept_same_user() {
  for (;;) {
    OwnedFd fd(::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return OwnedFd();
    }
    if (peer_is_same_user(fd.get())) return fd;
  }
}

std::expected<Claim, std::string> claim_endpoint(const EndpointAddress& a, std::chrono::milliseconds patience) {
  if (!socket_address(a)) return std::unexpected(std::string("the single-instance socket name is too long"));
  auto deadline = std::chrono::steady_clock::now() + patience;
  OwnedFd lock;
  if (!a.socket_path.empty()) {
    // The lock has a file of its own, since the socket file is removed and made anew by each new
    // owner.
    lock = OwnedFd(::open(a.lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return std::unexpected(fmt::format("cannot open {}: {}", a.lock_path, system_text(errno)));
  }
  for (;;) {
    if (!a.socket_path.empty()) {
      // The lock is held for the first copy's whole life; the kernel drops it when that copy
      // dies, so whoever gets it may remove a socket file left behind.
      if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
        ::unlink(a.socket_path.c_str());
        auto listening = try_listen(a);
        if (!listening) return std::unexpected(listening.error());
        // Something else took the name between the unlink and the bind.
        if (!*listening) return std::unexpected(system_text(EADDRINUSE));
        return Claim{std::make_unique<InstanceListener>(std::move(**listening), std::move(lock), a.socket_path)};
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(system_text(errno));
    } else {
      auto listening = try_listen(a);
      if (!listening) return std::unexpected(listening.error());
      if (*listening) return Claim{std::make_unique<InstanceListener>(std::move(**listening), OwnedFd(), "")};
    }
    // Someone else has the endpoint, so try to reach that copy. The deadline is tested only after
    // this, so even zero patience makes one full attempt.
    auto running = try_connect(a);
    if (!running) return std::unexpected(running.error());
    if (*running) return Claim{std::move(**running)};
    // The first copy holds the endpoint but is not listening yet.
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(std::string("the running instance does not answer on its single-instance endpoint"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::expected<void, std::string> hand_over(RunningInstance& instance, const LaunchMessage& message,
                                           std::chrono::milliseconds timeout) {
  // The descriptor stays owned by instance, which must live until this returns. One deadline
  // covers both the sending and the wait for the answer.
  int fd = instance.connection.get();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string bytes = encode_launch(message);
  if (bytes.size() > kHeader + kMaxLaunchBytes)
    return std::unexpected(std::string("the command line is too long to hand over"));
  std::string_view left(bytes);
  while (!left.empty()) {
    if (!wait_for(fd, POLLOUT, deadline))
      return std::unexpected(std::string("the running instance did not take the launch in time"));
    // The connection itself is blocking; MSG_DONTWAIT keeps a full buffer from holding this up
    // past the deadline. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
    ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(system_text(errno));
    }
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!wait_for(fd, POLLIN, deadline))
    return std::unexpected(std::string("the running instance did not confirm the launch in time"));
  char ack = 0;
  ssize_t n = ::recv(fd, &ack, 1, 0);
  // A peer that closes without answering gives n == 0, which counts as a refusal just like a wrong
  // byte.
  if (n != 1 || ack != kLaunchAccepted) return std::unexpected(std::string("the running instance refused the launch"));
  return {};
}

// Call this before acting on the launch: false means the sender has gone or could not be told, and
// may have reported a failure to its user.
bool accept_launch(int connection) {
  // A copy that gave up has closed its end; its message may still wait unread in the socket.
  pollfd p{connection, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
  return ::send(connection, &kLaunchAccepted, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

std::string current_working_directory() {
  char buf[PATH_MAX];
  // An empty text stands for a folder that cannot be determined, such as one that has been
  // deleted.
  if (::getcwd(buf, sizeof buf) == nullptr) return {};
  return buf;
}

}  // namespace tindrel::platform
