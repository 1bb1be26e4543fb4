/*
 * Runs HTTP requests over libcurl and turns the outcome into a Response or a Failure. `prepare`
 * checks the headers and builds an exchange with a configured easy handle; `engine_start` passes
 * it to the loop, and then `send` waits for the head while `send_async` has the loop report it.
 * The body is pulled piece by piece through `next_chunk`, which takes from the queue the loop
 * fills and resumes a paused transfer. The transfers of one client share connections, DNS entries
 * and TLS sessions through its pool.
 */
#include "tdrl_openai_client/http.hpp"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "engine.hpp"

namespace tdrl_openai_client::http {

// curl gets the address of this object as callback data, so it has to stay in place and outlive
// the share handle.
struct Client::Pool {
  CURLSH* share = nullptr;
  PoolSettings settings;
  // One mutex per kind of shared data, as curl asks for.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

namespace {

// curl calls this from whichever thread touches the share. The requested access kind is ignored:
// readers exclude each other too, which is stricter than curl needs.
void lock_shared(CURL*, curl_lock_data data, curl_lock_access, void* pool) {
  static_cast<Client::Pool*>(pool)->locks[static_cast<std::size_t>(data)].lock();
}

void unlock_shared(CURL*, curl_lock_data data, void* pool) {
  static_cast<Client::Pool*>(pool)->locks[static_cast<std::size_t>(data)].unlock();
}

// The function-local static runs the global initialisation once, even when several threads create
// clients together, and remembers a failure for later calls.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The casts matter: `tolower` is undefined for the negative values a plain char can hold.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool is_tls_code(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return true;
    default: return false;
  }
}

std::string os_error(long err) { return fmt::format("{} (os error {})", std::strerror(static_cast<int>(err)), err); }

// The failure of a finished exchange, read under its lock.
Failure failure_of(const Exchange& ex, Phase phase) {
  // curl's own detail text wins over the generic text of the result code. `os_errno` of 0 means
  // the system reported no error; on Linux 104 gives "Connection reset by peer (os error 104)".
  const CURLcode result = ex.result;
  const long os_errno = ex.os_errno;
  std::string_view detail = !ex.error_detail.empty() ? std::string_view(ex.error_detail) : curl_easy_strerror(result);
  // Once the head has arrived the message speaks of the body and leaves out the url; the failures
  // further down come from the phase before it.
  if (phase == Phase::AfterHead) {
    if (result == CURLE_OPERATION_TIMEDOUT)
      return {FailureKind::Timeout, phase, "error reading response body: operation timed out"};
    std::string reason = os_errno ? os_error(os_errno) : "connection closed before message completed";
    return {FailureKind::Transport, phase, fmt::format("error reading response body: {}", reason)};
  }
  auto prefixed = [&](FailureKind kind, std::string text) {
    return Failure{kind, phase, fmt::format("error sending request for url ({}): {}", ex.url, text)};
  };
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT: return prefixed(FailureKind::Timeout, "operation timed out");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return prefixed(FailureKind::Dns, fmt::format("dns error: {}", detail));
    case CURLE_COULDNT_CONNECT:
      return prefixed(FailureKind::Connect,
                      fmt::format("tcp connect error: {}", os_errno ? os_error(os_errno) : std::string(detail)));
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return prefixed(FailureKind::Transport,
                      os_errno ? os_error(os_errno) : "connection closed before message completed");
    case CURLE_GOT_NOTHING: return prefixed(FailureKind::Transport, "connection closed before message completed");
    default:
      if (is_tls_code(result)) return prefixed(FailureKind::Tls, fmt::format("tls handshake failed: {}", detail));
      return prefixed(FailureKind::Transport, std::string(detail));
  }
}

}  // namespace

Request Request::get(std::string url, std::chrono::milliseconds timeout, Headers headers) {
  return {Method::Get, std::move(url), std::move(headers), {}, timeout};
}

Request Request::head(std::string url, std::chrono::milliseconds timeout, Headers headers) {
  return {Method::Head, std::move(url), std::move(headers), {}, timeout};
}

Request Request::post(std::string url, std::chrono::milliseconds timeout, Headers headers, std::string body) {
  return {Method::Post, std::move(url), std::move(headers), std::move(body), timeout};
}

Response::Response(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
// The source is left with a null exchange, which its destructor's `abandon` skips, so the transfer
// is cancelled by the new owner alone.
Response::Response(Response&&) noexcept = default;

// The transfer held so far is given up first; overwriting the pointer alone would leave it running
// with no reader.
Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    abandon();
    exchange_ = std::move(other.exchange_);
    failure_delivered_ = other.failure_delivered_;
    abandoned_ = other.abandoned_;
  }
  return *this;
}

Response::~Response() { abandon(); }

// Runs at most once per response. The flag also makes later `next_chunk` calls report the end of
// the body instead of waiting for a cancelled transfer. The lock is dropped before the engine is
// called.
void Response::abandon() {
  if (!exchange_ || abandoned_) return;
  abandoned_ = true;
  bool running = false;
  {
    std::lock_guard lock(exchange_->mutex);
    running = !exchange_->finished;
  }
  if (running) engine_cancel(exchange_);
}

// The head is complete before a Response exists and the loop no longer writes it.
std::uint16_t Response::status() const { return exchange_->status; }

// Names compare without regard to case; of repeated headers the first one received is returned.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : exchange_->headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

bool Response::reused_connection() const { return exchange_->reused_connection; }

bool Response::transfer_paused() const {
  std::lock_guard lock(exchange_->mutex);
  return exchange_->paused;
}

// Blocks until a piece is queued or the exchange has finished. An empty optional means the end of
// the body.
std::expected<std::optional<std::string>, Failure> Response::next_chunk() {
  if (abandoned_) return std::optional<std::string>{};
  Exchange& ex = *exchange_;
  std::unique_lock lock(ex.mutex);
  ex.changed.wait(lock, [&] { return !ex.chunks.empty() || ex.finished; });
  // Queued pieces go out before the result is looked at, so bytes that arrived ahead of a failure
  // still reach the caller.
  if (!ex.chunks.empty()) {
    std::string chunk = std::move(ex.chunks.front());
    ex.chunks.pop_front();
    ex.queued_bytes -= chunk.size();
    // With the limit at 1048576 bytes, reading resumes once fewer than 524288 are queued; the gap
    // keeps the transfer from toggling at each piece. Clearing `paused` under the lock means one
    // resume per pause.
    if (ex.paused && ex.queued_bytes < kQueuedBytesLimit / 2) {
      ex.paused = false;
      lock.unlock();
      engine_resume(exchange_);
    }
    return chunk;
  }
  // A failure is handed out once; calls after it see a plain end of the body.
  if (ex.result != CURLE_OK && !failure_delivered_) {
    failure_delivered_ = true;
    return std::unexpected(failure_of(ex, Phase::AfterHead));
  }
  return std::optional<std::string>{};
}

std::expected<std::string, Failure> Response::read_all(std::size_t max_bytes) {
  std::string body;
  while (true) {
    auto chunk = next_chunk();
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    if (!*chunk) return body;
    // `body` never grows past `max_bytes`, so the subtraction cannot wrap. With a maximum of 10
    // and 8 bytes held, a piece of 3 is refused (3 > 2) and a piece of 2 still fits.
    if ((*chunk)->size() > max_bytes - body.size()) {
      abandon();  // stops the transfer: nothing more of this body is wanted
      return std::unexpected(
          Failure{FailureKind::Transport, Phase::AfterHead,
                  fmt::format("error reading response body: the body exceeds {}", size_text(max_bytes))});
    }
    body += **chunk;
  }
}

Client::Client(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}

// The cleanup comes before the pool is freed because curl takes the pool's locks through the
// callbacks while it cleans up.
Client::~Client() {
  // A transfer still in the loop (the process is ending) keeps using the pool's locks: they stay.
  if (pool_->share && curl_share_cleanup(pool_->share) == CURLSHE_IN_USE) (void)pool_.release();
}

std::expected<std::shared_ptr<Client>, std::string> Client::create(PoolSettings settings) {
  if (!curl_ready()) return std::unexpected("curl could not be initialised");
  auto pool = std::make_unique<Pool>();
  pool->settings = settings;
  pool->share = curl_share_init();
  if (!pool->share) return std::unexpected("curl share handle could not be created");
  curl_share_setopt(pool->share, CURLSHOPT_LOCKFUNC, lock_shared);
  curl_share_setopt(pool->share, CURLSHOPT_UNLOCKFUNC, unlock_shared);
  // Moving the unique_ptr into the client later does not move the pool itself, so this address
  // stays valid.
  curl_share_setopt(pool->share, CURLSHOPT_USERDATA, pool.get());
  // The lock callbacks are in place before any data is shared. One refused kind fails the whole
  // creation, and the handle is released by hand because the pool's pointer to it is a raw one.
  for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    if (curl_share_setopt(pool->share, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
      curl_share_cleanup(pool->share);
      return std::unexpected("curl share handle refused the connection pool");
    }
  }
  return std::shared_ptr<Client>(new Client(std::move(pool)));
}

// For callers that cannot go on without a client: the reason goes to stderr and the process ends.
std::shared_ptr<Client> Client::create_or_abort(PoolSettings settings, const char* fatal_message) {
  auto made = create(settings);
  if (!made) {
    std::fprintf(stderr, "%s: %s\n", fatal_message, made.error().c_str());
    std::abort();
  }
  return std::move(*made);
}

// Builds the exchange without starting it. Failures here are reported as an invalid request before
// the head, and nothing has been sent.
std::expected<std::shared_ptr<Exchange>, Failure> Client::prepare(const Request& request) const {
  auto invalid = [](std::string text) {
    return std::unexpected(Failure{FailureKind::InvalidRequest, Phase::BeforeHead, std::move(text)});
  };
  for (const auto& [name, value] : request.headers) {
    // Control characters are refused so that a value cannot end its line and begin another header.
    if (!is_valid_header_value(value)) return invalid(fmt::format("invalid value for header {}", name));
    if (name.empty() || name.find_first_of(":\r\n ") != std::string::npos || !is_valid_header_value(name))
      return invalid("invalid header name");
  }

  auto ex = std::make_shared<Exchange>();
  ex->url = request.url;
  // The exchange keeps its own copy, so the caller's request may go away while the transfer runs.
  ex->request_body = request.body;
  ex->easy = curl_easy_init();
  if (!ex->easy) return invalid("curl handle could not be created");

  for (const auto& [name, value] : request.headers) {
    // "Name;" is curl's form for a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    ex->header_list = curl_slist_append(ex->header_list, line.c_str());
  }
  // Without this curl waits a second for "100 Continue" before sending large bodies.
  ex->header_list = curl_slist_append(ex->header_list, "Expect:");

  CURL* h = ex->easy;
  curl_easy_setopt(h, CURLOPT_URL, ex->url.c_str());
  curl_easy_setopt(h, CURLOPT_SHARE, pool_->share);
  // Keeps curl from using signals for its timeouts, which do not mix with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 asks that the certificate's name match the host.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, pool_->settings.max_idle_connections);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(pool_->settings.idle_timeout.count()));
  // curl reads 0 as "no limit": a deadline already reached still ends the exchange at once.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(request.timeout.count(), 1)));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, ex->header_list);
  if (request.max_redirects > 0) {
    ex->follows_redirects = true;
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    // A request that starts on https may only be redirected to https, so a redirect cannot move it
    // to plain text.
    const bool secure = ex->url.starts_with("https://");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  }
  switch (request.method) {
    case Method::Get: curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); break;
    case Method::Head: curl_easy_setopt(h, CURLOPT_NOBODY, 1L); break;
    case Method::Post:
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      // curl stores this pointer without copying, so `request_body` must not change until the
      // transfer ends. The explicit size below lets a body contain zero bytes.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, ex->request_body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex->request_body.size()));
      break;
  }
  return ex;
}

// Returns as soon as the head is there, while the body may still be arriving.
std::expected<Response, Failure> Client::send(const Request& request) const {
  auto prepared = prepare(request);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  std::shared_ptr<Exchange> ex = std::move(*prepared);
  engine_start(ex);

  std::unique_lock lock(ex->mutex);
  // `finished` is part of the condition because an exchange can end without a head, for example
  // when the loop cannot start; waiting for the head alone would then hang.
  ex->changed.wait(lock, [&] { return ex->head_done || ex->finished; });
  // A transfer that failed after its head still yields a Response; the failure then comes out of
  // `next_chunk`.
  if (!ex->head_done) return std::unexpected(failure_of(*ex, Phase::BeforeHead));
  lock.unlock();
  return Response(std::move(ex));
}

// A request that fails preparation calls `on_head` on the caller's thread before this returns;
// otherwise it runs on the loop's thread. It must not wait for body pieces there, since the
// waiting loop could not deliver them.
void Client::send_async(const Request& request, HeadCallback on_head) const {
  auto prepared = prepare(request);
  if (!prepared) return on_head(std::unexpected(std::move(prepared.error())));
  std::shared_ptr<Exchange> ex = std::move(*prepared);
  // The exchange comes in as an argument; capturing it in a function it owns would make a cycle
  // that keeps it alive.
  ex->on_settled = [on_head = std::move(on_head)](const std::shared_ptr<Exchange>& settled) {
    std::optional<Failure> failure;
    {
      // The lock ends with this block, before `on_head` runs, because the methods of the Response
      // take the same mutex.
      std::lock_guard lock(settled->mutex);
      if (!settled->head_done) failure = failure_of(*settled, Phase::BeforeHead);
    }
    if (failure) return on_head(std::unexpected(std::move(*failure)));
    on_head(Response(settled));
  };
  engine_start(ex);
}

void run_after(std::chrono::milliseconds delay, std::function<void()> task) { engine_after(delay, std::move(task)); }

// Only whole multiples are shown in MiB: 2097152 gives "2 MiB", while 1572864 stays "1572864
// bytes".
std::string size_text(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  return fmt::format("{} bytes", bytes);
}

}  // namespace tdrl_openai_client::http
