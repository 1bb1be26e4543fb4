#pragma once
// HTTP over libcurl, the one transport of both programs. It lives at the bottom layer so that
// this library and the application share it without this library depending on the
// application. A `Client` is a connection pool (a curl share handle). Every transfer runs on
// the transport's own event-loop thread; the caller waits only on its own exchange and gets
// each piece of the body the moment curl has it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tdrl_openai_client::http {

struct PoolSettings {
  long max_idle_connections = 4;
  std::chrono::seconds idle_timeout{10};
};

enum class Method { Get, Head, Post };

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  static Request get(std::string url, std::chrono::milliseconds timeout, Headers headers = {});
  static Request head(std::string url, std::chrono::milliseconds timeout, Headers headers = {});
  static Request post(std::string url, std::chrono::milliseconds timeout, Headers headers, std::string body);

  Method method = Method::Get;
  std::string url;
  Headers headers;
  std::string body;
  // Covers the whole exchange: connecting, sending, the head and the body to its end.
  std::chrono::milliseconds timeout{60'000};
  // Redirects followed before the answer counts (0: a 3xx is the answer). An https address is
  // only ever redirected to https.
  int max_redirects = 0;
};

enum class FailureKind { InvalidRequest, Dns, Connect, Tls, Timeout, Transport };

// Far above any real answer; a whole body beyond it fails rather than filling memory.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{16} << 20;
enum class Phase { BeforeHead, AfterHead };

struct Failure {
  FailureKind kind;
  Phase phase;
  std::string text;
};

struct Exchange;

class Response {
 public:
  explicit Response(std::shared_ptr<Exchange> exchange);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();  // abandons a body not read to its end

  std::uint16_t status() const;
  bool is_success() const { return status() >= 200 && status() <= 299; }
  // First value of a header, name compared without case.
  std::optional<std::string> header(std::string_view name) const;
  // Whether the request went over a pooled connection rather than a new one.
  bool reused_connection() const;
  // Whether the transport has stopped reading because the caller is behind; it reads on once
  // the caller has taken half of what waits.
  bool transfer_paused() const;

  // The next piece of the body as it arrived; nullopt once the body has ended.
  std::expected<std::optional<std::string>, Failure> next_chunk();
  // The rest of the body, bytes unchanged; a body above `max_bytes` fails and the
  // transfer stops.
  std::expected<std::string, Failure> read_all(std::size_t max_bytes = kMaxBodyBytes);

 private:
  void abandon();
  std::shared_ptr<Exchange> exchange_;
  bool failure_delivered_ = false;
  bool abandoned_ = false;
};

class Client {
 public:
  static std::expected<std::shared_ptr<Client>, std::string> create(PoolSettings settings);
  // For the process-wide clients: a client that cannot be built stops the process.
  static std::shared_ptr<Client> create_or_abort(PoolSettings settings, const char* fatal_message);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Gives the response once its head has arrived; the body is not read yet.
  std::expected<Response, Failure> send(const Request& request) const;

  using HeadCallback = std::function<void(std::expected<Response, Failure>)>;
  // The same without waiting: `on_head` gets the response, or the failure before its head, on
  // the transport's loop thread (a request that cannot be built: on the calling thread, at
  // once). It must not wait there; it may send again, start a timer or drop the response.
  void send_async(const Request& request, HeadCallback on_head) const;

  struct Pool;

 private:
  explicit Client(std::unique_ptr<Pool> pool);
  std::expected<std::shared_ptr<Exchange>, Failure> prepare(const Request& request) const;
  std::unique_ptr<Pool> pool_;
};

// Runs `task` on the transport's loop thread once `delay` has passed, holding no thread
// meanwhile. Like a HeadCallback, it must not wait.
void run_after(std::chrono::milliseconds delay, std::function<void()> task);

// A header value may hold no control byte other than the tab, so it can never end a line.
bool is_valid_header_value(std::string_view value);

// The standard reason phrase of a status, none for codes without one.
std::optional<std::string_view> canonical_reason(std::uint16_t status);
// "429 Too Many Requests", or "529 <unknown status code>".
std::string status_with_reason(std::uint16_t status);
// The text of a response whose status is not a success, naming the status and the address.
std::string status_error_text(std::uint16_t status, std::string_view url);

// "16 MiB" for whole mebibytes, else "N bytes": how limits are named in messages.
std::string size_text(std::size_t bytes);

// Decodes a byte stream as UTF-8 piece by piece: a sequence cut at the end of one piece is
// completed by the next; invalid sequences become U+FFFD.
class Utf8StreamDecoder {
 public:
  std::string decode(std::string_view bytes);
  // The end of the stream: an unfinished sequence left over becomes U+FFFD.
  std::string finish();

 private:
  std::string pending_;
};

// Whole-text form of the decoder.
std::string utf8_lossy(std::string_view bytes);

// Event streams may end their lines in CR LF, LF or CR alone: each becomes one LF, also when a
// CR LF pair is split between two pieces.
class LineEndNormalizer {
 public:
  std::string normalize(std::string_view text);

 private:
  bool after_cr_ = false;
};

}  // namespace tdrl_openai_client::http
