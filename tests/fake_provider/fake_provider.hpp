#pragma once
// A loopback fake of both provider APIs (and of any other HTTP service a test needs). Each
// path gets a script of replies, served in order (the last one repeats); every request is
// recorded with its exact body. Binds 127.0.0.1 only: on an ephemeral port, or on a fixed one
// over TLS when end-to-end tests stand in for the public services.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fake_provider {

using std::chrono::milliseconds;

struct BodyPart {
  std::string bytes;
  milliseconds delay_before{0};
  // Written only once the test has acknowledged the part before it (FakeProvider::acknowledge):
  // a client that holds a piece back until more bytes arrive then never sees this one.
  bool after_ack = false;
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<BodyPart> body;
  milliseconds delay_before_head{0};
  // After the body parts: close the connection without ending the body.
  bool disconnect = false;
  // After the body parts: send nothing more until the server stops.
  bool stall = false;
  milliseconds ack_limit{10'000};

  static Reply json(int status, std::string body);
  static Reply text(int status, std::string body);
  // An event stream whose bytes are written in pieces of `piece_size` bytes (0: one piece).
  static Reply sse(std::string stream, std::size_t piece_size = 0, milliseconds gap = milliseconds(0));
  // An event stream in a hand-shake with the test: each event after the first is written only
  // after the test acknowledged the previous one; without it for `ack_limit` the connection
  // is closed mid-body.
  static Reply sse_handshake(std::vector<std::string> events, milliseconds ack_limit);
  // A status whose head only arrives after `delay`.
  static Reply delayed(milliseconds delay, Reply then);

  Reply& with_header(std::string name, std::string value);
};

// Server-sent event text: "event: NAME\ndata: DATA\n\n" (no event line when name is empty).
std::string sse_event(const std::string& name, const std::string& data);
// An OpenAI data line: "data: DATA\n\n".
std::string sse_data(const std::string& data);

struct RecordedRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string remote;  // client address and port: one per connection
  // Wall-clock times (microseconds since the epoch): the request read whole, and each body part
  // of the reply written.
  long long received_us = 0;
  std::vector<long long> parts_sent_us;
  std::optional<std::string> header(const std::string& lower_name) const;
};

// A client's deadline runs from the start of its request, so on a slow machine it can run out
// before the moment a test set it for (the head has come, the request has reached the fake).
// Calls `attempt` with a deadline that doubles from `first` until it says that moment came in
// time; false when even a deadline past `limit` did not reach it, which is a hang.
template <class Attempt>
bool with_doubling_deadline(milliseconds first, Attempt&& attempt, milliseconds limit = milliseconds(60'000)) {
  for (milliseconds deadline = first;; deadline *= 2) {
    if (attempt(deadline)) return true;
    if (deadline > limit) return false;
  }
}

struct ServerOptions {
  int port = 0;  // 0: an ephemeral port
  // Both set: serve HTTPS with this certificate chain and key (PEM files).
  std::string cert_file;
  std::string key_file;
};

class FakeProvider {
 public:
  FakeProvider() : FakeProvider(ServerOptions{}) {}
  // Throws std::runtime_error when the address cannot be bound or the certificate not read.
  explicit FakeProvider(const ServerOptions& options);
  ~FakeProvider();
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:PORT" (https with TLS)

  // Replaces the script of `path`; a request to an unscripted path gets a 404. HEAD requests
  // use the script of "HEAD " + path, and get an empty 200 without one.
  void script(const std::string& path, std::vector<Reply> replies);
  void script(const std::string& path, Reply reply) { script(path, std::vector<Reply>{std::move(reply)}); }

  std::vector<RecordedRequest> requests() const;
  void clear_requests();
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  std::size_t request_count(const std::string& path) const { return requests_to(path).size(); }
  // The test has received the latest hand-shake part: the fake may write the next one.
  void acknowledge();

  // Distinct client connections seen so far; a reused connection adds none.
  std::size_t connections_used() const;

  // Stops serving; stalled replies end. Also done by the destructor.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace fake_provider
