#include "tdrl_openai_client/http.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace tdrl_openai_client::http {

struct Client::Pool {
  CURLSH* share = nullptr;
  PoolSettings settings;
  // One mutex per kind of shared data, as curl asks for.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

namespace {

void lock_shared(CURL*, curl_lock_data data, curl_lock_access, void* pool) {
  static_cast<Client::Pool*>(pool)->locks[static_cast<std::size_t>(data)].lock();
}

void unlock_shared(CURL*, curl_lock_data data, void* pool) {
  static_cast<Client::Pool*>(pool)->locks[static_cast<std::size_t>(data)].unlock();
}

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view trim_line(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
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
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

std::string os_error(long err) {
  return fmt::format("{} (os error {})", std::strerror(static_cast<int>(err)), err);
}

}  // namespace

struct Exchange {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* header_list = nullptr;
  std::string url;
  std::string request_body;
  std::array<char, CURL_ERROR_SIZE> errbuf{};

  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  bool head_done = false;
  std::deque<std::string> chunks;
  bool finished = false;
  CURLcode result = CURLE_OK;
  bool failure_delivered = false;

  ~Exchange() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (header_list) curl_slist_free_all(header_list);
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Exchange*>(self_ptr);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      self->headers.clear();
      auto space = line.find(' ');
      self->status = 0;
      if (space != std::string_view::npos) {
        for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
          self->status = static_cast<std::uint16_t>(self->status * 10 + (line[i] - '0'));
      }
    } else if (trim_line(line).empty()) {
      // The end of a head; interim 1xx heads are followed by the real one.
      if (self->status >= 200) self->head_done = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      self->headers.emplace_back(std::string(trim_line(line.substr(0, colon))),
                                 std::string(trim_line(line.substr(colon + 1))));
    }
    return size * count;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Exchange*>(self_ptr);
    self->head_done = true;
    self->chunks.emplace_back(data, size * count);
    return size * count;
  }

  // Lets curl make progress; returns once something happened or a poll interval passed.
  void step() {
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        finished = true;
        result = msg->data.result;
      }
    }
    if (finished) {
      if (result == CURLE_OK) head_done = true;
      return;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }

  Failure failure(Phase phase) const {
    long os_errno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
    std::string_view detail = errbuf[0] ? std::string_view(errbuf.data()) : curl_easy_strerror(result);
    if (phase == Phase::AfterHead) {
      if (result == CURLE_OPERATION_TIMEDOUT)
        return {FailureKind::Timeout, phase, "error reading response body: operation timed out"};
      std::string reason = os_errno ? os_error(os_errno) : "connection closed before message completed";
      return {FailureKind::Transport, phase, fmt::format("error reading response body: {}", reason)};
    }
    auto prefixed = [&](FailureKind kind, std::string text) {
      return Failure{kind, phase, fmt::format("error sending request for url ({}): {}", url, text)};
    };
    switch (result) {
      case CURLE_OPERATION_TIMEDOUT:
        return prefixed(FailureKind::Timeout, "operation timed out");
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        return prefixed(FailureKind::Dns, fmt::format("dns error: {}", detail));
      case CURLE_COULDNT_CONNECT:
        return prefixed(FailureKind::Connect, fmt::format("tcp connect error: {}",
                                                          os_errno ? os_error(os_errno) : std::string(detail)));
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
        return prefixed(FailureKind::Transport,
                        os_errno ? os_error(os_errno) : "connection closed before message completed");
      case CURLE_GOT_NOTHING:
        return prefixed(FailureKind::Transport, "connection closed before message completed");
      default:
        if (is_tls_code(result))
          return prefixed(FailureKind::Tls, fmt::format("tls handshake failed: {}", detail));
        return prefixed(FailureKind::Transport, std::string(detail));
    }
  }
};

Request Request::get(std::string url, std::chrono::milliseconds timeout, Headers headers) {
  return {Method::Get, std::move(url), std::move(headers), {}, timeout};
}

Request Request::head(std::string url, std::chrono::milliseconds timeout, Headers headers) {
  return {Method::Head, std::move(url), std::move(headers), {}, timeout};
}

Request Request::post(std::string url, std::chrono::milliseconds timeout, Headers headers, std::string body) {
  return {Method::Post, std::move(url), std::move(headers), std::move(body), timeout};
}

Response::Response(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::uint16_t Response::status() const { return exchange_->status; }

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : exchange_->headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

bool Response::reused_connection() const {
  long connects = 0;
  curl_easy_getinfo(exchange_->easy, CURLINFO_NUM_CONNECTS, &connects);
  return connects == 0;
}

std::expected<std::optional<std::string>, Failure> Response::next_chunk() {
  Exchange& ex = *exchange_;
  while (ex.chunks.empty() && !ex.finished) ex.step();
  if (!ex.chunks.empty()) {
    std::string chunk = std::move(ex.chunks.front());
    ex.chunks.pop_front();
    return chunk;
  }
  if (ex.result != CURLE_OK && !ex.failure_delivered) {
    ex.failure_delivered = true;
    return std::unexpected(ex.failure(Phase::AfterHead));
  }
  return std::optional<std::string>{};
}

std::expected<std::string, Failure> Response::read_all() {
  std::string body;
  while (true) {
    auto chunk = next_chunk();
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    if (!*chunk) return body;
    body += **chunk;
  }
}

Client::Client(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}

Client::~Client() {
  if (pool_->share) curl_share_cleanup(pool_->share);
}

std::expected<std::shared_ptr<Client>, std::string> Client::create(PoolSettings settings) {
  if (!curl_ready()) return std::unexpected("curl could not be initialised");
  auto pool = std::make_unique<Pool>();
  pool->settings = settings;
  pool->share = curl_share_init();
  if (!pool->share) return std::unexpected("curl share handle could not be created");
  curl_share_setopt(pool->share, CURLSHOPT_LOCKFUNC, lock_shared);
  curl_share_setopt(pool->share, CURLSHOPT_UNLOCKFUNC, unlock_shared);
  curl_share_setopt(pool->share, CURLSHOPT_USERDATA, pool.get());
  for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    if (curl_share_setopt(pool->share, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
      curl_share_cleanup(pool->share);
      return std::unexpected("curl share handle refused the connection pool");
    }
  }
  return std::shared_ptr<Client>(new Client(std::move(pool)));
}

std::shared_ptr<Client> Client::create_or_abort(PoolSettings settings, const char* fatal_message) {
  auto made = create(settings);
  if (!made) {
    std::fprintf(stderr, "%s: %s\n", fatal_message, made.error().c_str());
    std::abort();
  }
  return std::move(*made);
}

std::expected<Response, Failure> Client::send(const Request& request) const {
  auto invalid = [](std::string text) {
    return std::unexpected(Failure{FailureKind::InvalidRequest, Phase::BeforeHead, std::move(text)});
  };
  for (const auto& [name, value] : request.headers) {
    if (!is_valid_header_value(value)) return invalid(fmt::format("invalid value for header {}", name));
    if (name.empty() || name.find_first_of(":\r\n ") != std::string::npos || !is_valid_header_value(name))
      return invalid("invalid header name");
  }

  auto ex = std::make_unique<Exchange>();
  ex->url = request.url;
  ex->request_body = request.body;
  ex->easy = curl_easy_init();
  ex->multi = curl_multi_init();
  if (!ex->easy || !ex->multi) return invalid("curl handle could not be created");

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
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, pool_->settings.max_idle_connections);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(pool_->settings.idle_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, ex->header_list);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, ex->errbuf.data());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, ex.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, ex.get());
  switch (request.method) {
    case Method::Get:
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Head:
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
      break;
    case Method::Post:
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, ex->request_body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex->request_body.size()));
      break;
  }
  if (curl_multi_add_handle(ex->multi, h) != CURLM_OK) return invalid("curl could not start the request");

  while (!ex->head_done && !ex->finished) ex->step();
  if (!ex->head_done) return std::unexpected(ex->failure(Phase::BeforeHead));
  return Response(std::move(ex));
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 32 && c != '\t') || c == 127) return false;
  }
  return true;
}

std::optional<std::string_view> canonical_reason(std::uint16_t status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return std::nullopt;
  }
}

std::string status_with_reason(std::uint16_t status) {
  return fmt::format("{} {}", status, canonical_reason(status).value_or("<unknown status code>"));
}

std::string status_error_text(std::uint16_t status, std::string_view url) {
  std::string_view side = status >= 500 ? "server" : "client";
  return fmt::format("HTTP status {} error ({}) for url ({})", side, status_with_reason(status), url);
}

namespace {

// Length of the UTF-8 sequence that starts with `lead`, 0 when it cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `next` may stand at position `pos` (1-based) of the sequence led by `lead`.
bool valid_continuation(unsigned char lead, std::size_t pos, unsigned char next) {
  if ((next & 0xC0) != 0x80) return false;
  if (pos != 1) return true;
  if (lead == 0xE0) return next >= 0xA0;
  if (lead == 0xED) return next <= 0x9F;
  if (lead == 0xF0) return next >= 0x90;
  if (lead == 0xF4) return next <= 0x8F;
  return true;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string Utf8StreamDecoder::decode(std::string_view bytes) {
  std::string input;
  if (!pending_.empty()) {
    input = std::move(pending_);
    pending_.clear();
    input.append(bytes);
    bytes = input;
  }
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      // Runs of ASCII are the common case.
      std::size_t j = i + 1;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
      out.append(bytes.substr(i, j - i));
      i = j;
      continue;
    }
    std::size_t len = sequence_length(lead);
    if (len == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t k = 1;
    while (k < len && i + k < bytes.size() &&
           valid_continuation(lead, k, static_cast<unsigned char>(bytes[i + k])))
      ++k;
    if (k == len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else if (i + k == bytes.size()) {
      pending_.assign(bytes.substr(i));  // cut by the end of this piece
      break;
    } else {
      out.append(kReplacement);  // a broken sequence stands for one replacement
      i += k;
    }
  }
  return out;
}

std::string Utf8StreamDecoder::finish() {
  if (pending_.empty()) return {};
  pending_.clear();
  return std::string(kReplacement);
}

std::string utf8_lossy(std::string_view bytes) {
  Utf8StreamDecoder decoder;
  std::string out = decoder.decode(bytes);
  out += decoder.finish();
  return out;
}

}  // namespace tdrl_openai_client::http
