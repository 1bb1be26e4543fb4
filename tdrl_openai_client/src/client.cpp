/*
 * Turns chat messages and parameters into Chat Completions calls, sends them with retries, and
 * reads the answer whole or as a stream of chunks. A call passes through build_wire_request and
 * send_with_retry, whose attempts run on the transport's loop while the calling thread waits on a
 * future. chat_completion then reads the full body as one record, while chat_completion_stream
 * hands the open response to ChatCompletionStream::next. Retrying ends once an answer is accepted,
 * so a body that breaks off later is reported, not requested again. The blocking calls must stay
 * off the loop thread, which has to deliver what they wait for.
 */
#include "tdrl_openai_client/client.hpp"

#include <future>
#include <memory>

#include <fmt/format.h>

namespace tdrl_openai_client {

std::string ClientError::text() const {
  switch (kind_) {
    case Kind::Http: return fmt::format("HTTP request failed: {}", detail_);
    case Kind::Json: return fmt::format("JSON serialization error: {}", detail_);
    // Api leaves the switch for the return below, so the function ends in a return whatever kind_
    // holds.
    case Kind::Api: break;
  }
  return fmt::format("API error: {} - {}", status_, detail_);
}

// The key stays empty until new_client_config or the caller sets it. The base is read at the time
// of the call, so redirecting the public base later does not change a config built before.
ClientConfig default_config() { return ClientConfig{{}, public_api_base()}; }

ClientConfig new_client_config(std::string api_key) {
  ClientConfig c = default_config();
  c.api_key = std::move(api_key);
  return c;
}

const http::Client& shared_client() { return SHARED_HTTP_CLIENT(); }

std::expected<OpenAiClient, ClientError> client_new(ClientConfig config) {
  // A key with a line break, say one read from a file with its newline, is refused here instead of
  // at the first send. There is no HTTP answer yet, so the error carries status 0.
  if (!http::is_valid_header_value("Bearer " + config.api_key))
    return std::unexpected(ClientError::api(0, "Invalid API key format"));
  return OpenAiClient(std::move(config), SHARED_HTTP_CLIENT());
}

ChatCompletionParams default_request() { return {}; }

ChatCompletionParams new_chat_request(std::string model) {
  ChatCompletionParams p;
  p.model = std::move(model);
  return p;
}

ChatCompletionParams with_json_schema(ChatCompletionParams params, std::string name, nlohmann::ordered_json schema) {
  ResponseFormat f;
  f.kind = ResponseFormat::Kind::JsonSchema;
  // No description is set, so the writer leaves that key out; strict is on. A response format set
  // earlier in params is replaced.
  f.json_schema = {std::move(name), std::nullopt, std::move(schema), true};
  params.response_format = std::move(f);
  return params;
}

// Matches by prefix, so dated or sized variants follow their family: "gpt-5-mini" and "o1-preview"
// give false, "gpt-4o" gives true.
bool uses_classic_params(std::string_view model) {
  return !(model.starts_with("gpt-5") || model.starts_with("o1") || model.starts_with("o3"));
}

ChatMessage system_message(std::string text) { return {"system", std::move(text)}; }
ChatMessage user_message(std::string text) { return {"user", std::move(text)}; }

ChatMessage user_message_with_images(std::string text, std::vector<ContentPart> images) {
  std::vector<ContentPart> parts;
  parts.reserve(images.size() + 1);
  // The text goes first and the images follow in the order given. The reserve of one extra slot is
  // for this part.
  parts.push_back({ContentPart::Kind::Text, std::move(text), {}});
  for (auto& image : images) parts.push_back(std::move(image));
  return {"user", std::move(parts)};
}

ContentPart image_content_part(std::string_view image_bytes, std::string_view media_type) {
  return image_content_part_base64(base64_encode(image_bytes), media_type);
}

// Expects data that is already base64 and does not check it; raw bytes go through
// image_content_part. The image travels inside the request as a data URL, such as
// "data:image/png;base64,...".
ContentPart image_content_part_base64(std::string_view base64, std::string_view media_type) {
  return {ContentPart::Kind::ImageUrl, {}, {fmt::format("data:{};base64,{}", media_type, base64), std::string("high")}};
}

ChatCompletionRequest build_wire_request(std::vector<ChatMessage> messages, const ChatCompletionParams& p,
                                         bool stream) {
  ChatCompletionRequest r;
  r.model = p.model;
  r.messages = std::move(messages);
  r.stream = stream;
  r.top_p = p.top_p;
  r.response_format = p.response_format;
  // The caller sets max_tokens for either family and the model name decides its key. With "gpt-5"
  // and max_tokens 500, the request has max_completion_tokens 500 and no temperature, even if
  // params holds one. top_p and response_format are passed on in both cases.
  if (uses_classic_params(p.model)) {
    r.temperature = p.temperature;
    r.max_tokens = p.max_tokens;
  } else {
    r.max_completion_tokens = p.max_tokens;
  }
  return r;
}

namespace {

http::Request authorized_request(const std::string& api_key, std::string url, std::string body,
                                 std::chrono::milliseconds timeout) {
  return http::Request::post(std::move(url), timeout,
                             {{"Authorization", "Bearer " + api_key}, {"Content-Type", "application/json"}},
                             std::move(body));
}

// Rate limiting and server errors may pass with time. Other statuses, such as 400 or 401, would
// give the same answer again, so they end the call.
bool is_retried_status(std::uint16_t status) { return status == 429 || (status >= 500 && status <= 599); }

// The attempts of one call. Each answer arrives on the transport's loop, and the wait before the
// next attempt is a timer of that loop, so no thread is held through it. Every attempt has the
// whole time-out.
class RetryingSend : public std::enable_shared_from_this<RetryingSend> {
 public:
  // The config is copied, so the attempts do not depend on the caller's OpenAiClient staying
  // alive. delay_ reads config_, which works because config_ is declared before it.
  RetryingSend(const OpenAiClient& client, std::string url, std::string body, LastAnswerCallback done)
      : http_(&client.http()),
        config_(client.config()),
        url_(std::move(url)),
        body_(std::move(body)),
        delay_(config_.retry_delay),
        done_(std::move(done)) {}

  void attempt() {
    // The body is copied for each attempt because a later one may need it again. The lambda's
    // shared pointer keeps this object alive between attempts, so the object must already be owned
    // by a shared_ptr when attempt() runs.
    http_->send_async(authorized_request(config_.api_key, url_, body_, config_.timeout),
                      [self = shared_from_this()](std::expected<http::Response, http::Failure> answer) {
                        self->on_answer(std::move(answer));
                      });
  }

 private:
  void on_answer(std::expected<http::Response, http::Failure> answer) {
    const bool repeatable = !answer || is_retried_status(answer->status());
    // max_retries counts repeats, not sends: with 3, up to four requests go out. With 0, the first
    // answer is final.
    if (repeatable && attempts_ < config_.max_retries) {
      ++attempts_;  // a response is dropped unread on return
      http::run_after(delay_, [self = shared_from_this()] { self->attempt(); });
      // Doubled after the timer is set, so the first wait is retry_delay itself: 500 ms gives
      // waits of 500, 1000 and 2000 ms.
      delay_ *= 2;
      return;
    }
    if (!answer) return done_(std::unexpected(ClientError::http(std::move(answer.error().text))));
    // A response is passed on whatever its status, including a 429 left after the last retry.
    // Turning a refusal into an error needs its body, and reading that would block the loop, so it
    // is left to the receiver.
    done_(std::move(*answer));
  }

  // Held by plain pointer, so the HTTP client must outlive the last attempt.
  const http::Client* http_;
  ClientConfig config_;
  std::string url_;
  std::string body_;
  std::uint32_t attempts_ = 0;
  std::chrono::milliseconds delay_;
  LastAnswerCallback done_;
};

}  // namespace

void start_send_with_retry(const OpenAiClient& client, const ChatCompletionRequest& request, std::string_view path,
                           LastAnswerCallback on_last_answer) {
  // The request is serialized once and the same text serves every attempt. After this statement
  // the pending callback, not this function, keeps the object alive.
  std::make_shared<RetryingSend>(client, client.config().base_url + std::string(path), write_request(request),
                                 std::move(on_last_answer))
      ->attempt();
}

std::expected<http::Response, ClientError> send_with_retry(const OpenAiClient& client,
                                                           const ChatCompletionRequest& request,
                                                           std::string_view path) {
  // A promise can be moved but not copied; sharing it keeps the lambda copyable and the promise
  // alive until the answer is set.
  auto last = std::make_shared<std::promise<LastAnswer>>();
  auto arrived = last->get_future();
  start_send_with_retry(client, request, path, [last](LastAnswer answer) { last->set_value(std::move(answer)); });
  // Blocks through all attempts and the waits between them. Called on the loop thread, it would
  // stop the loop that must fulfil the promise.
  LastAnswer answer = arrived.get();
  if (!answer || answer->is_success()) return answer;
  // The body of a refused call is read here, off the loop, which delivers it.
  auto text = answer->read_all();
  // The status is reported even when the body cannot be read; the detail is then empty.
  return std::unexpected(ClientError::api(answer->status(), text ? http::utf8_lossy(*text) : std::string()));
}

std::expected<ChatCompletionResponse, ClientError> chat_completion(const OpenAiClient& client,
                                                                   std::vector<ChatMessage> messages,
                                                                   const ChatCompletionParams& params) {
  auto response = send_with_retry(client, build_wire_request(std::move(messages), params, false), "/chat/completions");
  if (!response) return std::unexpected(std::move(response.error()));
  auto body = response->read_all();
  if (!body) return std::unexpected(ClientError::http(body.error().text));
  // Invalid UTF-8 becomes U+FFFD before parsing, so a stray byte inside a string does not make the
  // whole record unreadable.
  auto record = read_response(http::utf8_lossy(*body));
  if (!record) return std::unexpected(ClientError::json(std::move(record.error())));
  return std::move(*record);
}

// A stream is returned only after a success status; failures in the body come out of next() later.
std::expected<ChatCompletionStream, ClientError> chat_completion_stream(const OpenAiClient& client,
                                                                        std::vector<ChatMessage> messages,
                                                                        const ChatCompletionParams& params) {
  auto response = send_with_retry(client, build_wire_request(std::move(messages), params, true), "/chat/completions");
  if (!response) return std::unexpected(std::move(response.error()));
  return ChatCompletionStream(std::move(*response));
}

// Appends piece_text to buffer, moves each complete event's chunks to out and keeps the unfinished
// rest for the next call. A data line that does not parse becomes an error entry and later lines
// are still read. False means the stream must be given up.
bool parse_sse_chunks(std::string& buffer, std::string_view piece_text,
                      std::vector<std::expected<StreamChunk, ClientError>>& out) {
  // The text kept from earlier pieces holds no event end, so the search starts where it may
  // begin: at the last kept byte. Each byte is scanned once, however the stream is cut.
  std::size_t pos = 0;
  std::size_t from = buffer.empty() ? 0 : buffer.size() - 1;
  buffer.append(piece_text);
  // With "data: x\n" kept and "\ndata: y" arriving, the search starts at byte 7, finds the event
  // end there, and leaves "data: y" from byte 9 on.
  for (std::size_t end; (end = buffer.find("\n\n", from)) != std::string::npos; pos = from = end + 2) {
    std::string_view block(buffer.data() + pos, end - pos);
    while (!block.empty()) {
      auto nl = block.find('\n');
      std::string_view line = block.substr(0, nl);
      block = nl == std::string_view::npos ? std::string_view() : block.substr(nl + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!line.starts_with("data: ")) continue;
      while (line.starts_with("data: ")) line.remove_prefix(6);
      // The end marker is not JSON. It is skipped here; the stream ends when the body does.
      if (line == "[DONE]") continue;
      auto chunk = read_stream_chunk(line);
      if (chunk)
        out.emplace_back(std::move(*chunk));
      else
        out.emplace_back(std::unexpected(ClientError::json(std::move(chunk.error()))));
    }
  }
  // Erased once after the loop, since the line views point into the buffer and pos counts from its
  // start.
  buffer.erase(0, pos);
  // The limit is on the unfinished remainder, so a large piece made of complete events passes.
  if (buffer.size() <= kMaxEventBytes) return true;
  buffer.clear();
  // Added behind the chunks already parsed, so the caller receives those before the error.
  out.emplace_back(std::unexpected(ClientError::http(
      fmt::format("error reading response body: a stream event exceeds {}", http::size_text(kMaxEventBytes)))));
  return false;
}

std::optional<std::expected<StreamChunk, ClientError>> ChatCompletionStream::next() {
  // A piece may hold no complete event, so reading goes on until something is ready or the body is
  // over. After a failure or the end, response_ is empty and further calls give nullopt.
  while (ready_at_ == ready_.size()) {
    ready_.clear();
    ready_at_ = 0;
    if (!response_) return std::nullopt;
    auto piece = response_->next_chunk();
    if (!piece) {
      response_.reset();  // the body is over after a failure
      return std::unexpected(ClientError::http(piece.error().text));
    }
    if (!*piece) {
      response_.reset();
      return std::nullopt;
    }
    // The order matters: the decoder joins characters cut between pieces, then line ends become
    // LF, since the parser finds events by two LFs in a row. When an event is too long the
    // transfer is dropped, but the entries in ready_ are still handed out.
    if (!parse_sse_chunks(buffer_, line_ends_.normalize(decoder_.decode(**piece)), ready_)) response_.reset();
  }
  return std::move(ready_[ready_at_++]);
}

// One attempt without retries; the response comes back whatever its status.
std::expected<http::Response, http::Failure> list_models(const http::Client& client, std::string_view api_base,
                                                         std::string_view api_key, std::chrono::milliseconds timeout) {
  return client.send(http::Request::get(fmt::format("{}/models", api_base), timeout,
                                        {{"Authorization", fmt::format("Bearer {}", api_key)}}));
}

// Returns a line to report in either case. A 401 also counts as complete, because the aim is an
// open connection rather than a valid key.
std::string openai_connection_warmup(std::string_view api_key) {
  auto response = list_models(SHARED_HTTP_CLIENT(), public_api_base(), api_key, std::chrono::seconds(5));
  if (!response) return fmt::format("OpenAI connection warmup failed (non-fatal): {}", response.error().text);
  (void)response->read_all();  // read to the end so the connection goes back to the pool
  return fmt::format("OpenAI connection warmup complete (status: {})", http::status_with_reason(response->status()));
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each group of three bytes begun: 5 bytes give (5 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over the rest of
    // the group.
    auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
             static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], kAlphabet[n & 63]};
  }
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    // Missing bytes count as zero bits and '=' fills the group: "Ma" gives "TWE=" and "M" gives
    // "TQ==".
    auto n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace tdrl_openai_client
