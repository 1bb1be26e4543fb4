/*
 * Runs an HTTP or HTTPS server on loopback that answers from per-path scripts and logs what it
 * receives. The test thread and httplib's handler threads meet in State, whose mutex guards the
 * scripts, the log and the acknowledgement counts. A request is logged first, then matched to its
 * next scripted reply, and that reply is sent either whole or part by part with pauses,
 * acknowledgements, a stall or a cut connection. The constructor returns once the server is
 * running, and stop() wakes the waiting replies before it joins the server thread.
 */
#include "fake_provider.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace fake_provider {

Reply Reply::json(int status, std::string body) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = {{std::move(body)}};
  return r;
}

Reply Reply::text(int status, std::string body) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain"}};
  r.body = {{std::move(body)}};
  return r;
}

Reply Reply::sse(std::string stream, std::size_t piece_size, milliseconds gap) {
  Reply r;
  r.headers = {{"Content-Type", "text/event-stream"}};
  // Size 0 means one piece; the floor of 1 keeps the loop's step above zero for an empty stream,
  // which yields no parts. With 8 bytes and a size of 3 the pieces hold 3, 3 and 2 bytes, and the
  // gap comes before the second and third.
  if (piece_size == 0) piece_size = std::max<std::size_t>(stream.size(), 1);
  for (std::size_t i = 0; i < stream.size(); i += piece_size)
    r.body.push_back({stream.substr(i, piece_size), i == 0 ? milliseconds(0) : gap});
  return r;
}

Reply Reply::sse_handshake(std::vector<std::string> events, milliseconds ack_limit) {
  Reply r;
  r.headers = {{"Content-Type", "text/event-stream"}};
  r.ack_limit = ack_limit;
  for (std::size_t i = 0; i < events.size(); ++i) r.body.push_back({std::move(events[i]), milliseconds(0), i > 0});
  return r;
}

Reply Reply::delayed(milliseconds delay, Reply then) {
  then.delay_before_head = delay;
  return then;
}

Reply& Reply::with_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

std::string sse_event(const std::string& name, const std::string& data) {
  std::string out;
  if (!name.empty()) out += "event: " + name + "\n";
  return out + "data: " + data + "\n\n";
}

std::string sse_data(const std::string& data) { return "data: " + data + "\n\n"; }

// Names are stored lower-cased, so a name with capitals finds nothing. When the client repeated a
// header, this gives just one of its values.
std::optional<std::string> RecordedRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

struct FakeProvider::State {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool tls = false;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::map<std::string, std::vector<Reply>> scripts;
  std::map<std::string, std::size_t> served;
  std::vector<RecordedRequest> log;
  // Keeps request indexes stable across clears: after 3 requests and a clear the base is 3, so the
  // next request gets index 3 and sits in slot 0, while a late part of request 1 is recognised as
  // older and dropped.
  std::size_t log_base = 0;  // requests recorded before the last clear_requests()
  std::condition_variable acked;
  // Both counts only grow, and their difference is the acknowledgements still unspent. One given
  // before a part waits for it is therefore kept, and all connections draw on the same supply.
  std::size_t acks_given = 0;
  std::size_t acks_used = 0;

  // Takes one acknowledgement, waiting at most `limit` for it.
  bool take_ack(milliseconds limit) {
    std::unique_lock lock(mutex);
    // Stopping wins even when an acknowledgement is available, so no further part goes out during
    // shutdown.
    if (!acked.wait_for(lock, limit, [&] { return acks_given > acks_used || stopping; }) || stopping) return false;
    ++acks_used;
    return true;
  }

  // Sleeps in short steps so that stopping the server is never held up.
  bool wait(milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    while (!stopping && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::min(milliseconds(5), d));
    return !stopping;
  }

  // Picks by the number of requests served so far, clamped to the last entry: with 3 replies,
  // requests get 0, 1, 2, 2 and so on. Returns a copy, so script() may replace the list while this
  // reply is still being sent.
  std::optional<Reply> next_reply(const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = scripts.find(path);
    if (it == scripts.end() || it->second.empty()) return std::nullopt;
    std::size_t n = served[path]++;
    return it->second[std::min(n, it->second.size() - 1)];
  }

  static long long now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  void note_part_sent(std::size_t index) {
    auto now = now_us();
    std::lock_guard lock(mutex);
    // A request recorded before the log was cleared keeps no times.
    if (index >= log_base && index - log_base < log.size()) log[index - log_base].parts_sent_us.push_back(now);
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec{req.method, req.path, {}, req.body, req.remote_addr + ":" + std::to_string(req.remote_port),
                        now_us(),   {}};
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // httplib adds these itself; they are not the client's.
      if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" || lower == "local_port") continue;
      rec.headers.emplace(lower, value);
    }
    std::size_t index;
    {
      std::lock_guard lock(mutex);
      // Taken under the same lock as the push, so that concurrent requests can't share an index or
      // swap places.
      index = log_base + log.size();
      log.push_back(std::move(rec));
    }
    // A HEAD (a connection warm-up) keeps the path's replies for the calls a test scripted them
    // for: it is answered from a script of its own ("HEAD /path"), else with an empty 200.
    bool head = req.method == "HEAD";
    auto reply = next_reply(head ? "HEAD " + req.path : req.path);
    if (!reply && head) {
      res.status = 200;
      return;
    }
    if (!reply) {
      res.status = 404;
      res.set_content("{\"error\":\"no script for this path\"}", "application/json");
      return;
    }
    if (!wait(reply->delay_before_head)) return;
    res.status = reply->status;
    std::string content_type = "application/octet-stream";
    for (const auto& [name, value] : reply->headers) {
      if (name == "Content-Type")
        content_type = value;
      else
        res.set_header(name, value);
    }
    // The content provider runs after this method has returned, and std::function needs a copyable
    // callable, so the reply lives on in a shared pointer.
    auto shared = std::make_shared<Reply>(std::move(*reply));
    // A reply with at most one undelayed part and no special ending goes out whole with a known
    // length; the others are sent chunked.
    bool plain = !shared->disconnect && !shared->stall && shared->body.size() <= 1 &&
                 (shared->body.empty() || shared->body[0].delay_before.count() == 0);
    if (plain) {
      res.set_content(shared->body.empty() ? std::string() : shared->body[0].bytes, content_type);
      // set_content only stores the body, so this time falls just before httplib writes the
      // response.
      note_part_sent(index);
      return;
    }
    // httplib calls this repeatedly, and each call sends one part; `part` keeps the position
    // between calls. Returning false makes httplib drop the connection.
    res.set_chunked_content_provider(
        content_type, [this, shared, index, part = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
          if (part < shared->body.size()) {
            const BodyPart& p = shared->body[part++];
            // The pause comes first, then the acknowledgement, then the timestamp, so the recorded
            // time leaves out both waits.
            if (!wait(p.delay_before)) return false;
            if (p.after_ack && !take_ack(shared->ack_limit)) return false;  // closes mid-body
            note_part_sent(index);
            return sink.write(p.bytes.data(), p.bytes.size());
          }
          if (shared->stall) {
            // Holds this handler thread until stop() sets `stopping`.
            while (wait(milliseconds(50))) {
            }
            return false;
          }
          if (shared->disconnect) return false;  // closes without the final chunk
          sink.done();
          return true;
        });
  }
};

FakeProvider::FakeProvider(const ServerOptions& options) : state_(std::make_shared<State>()) {
  auto* s = state_.get();
  s->tls = !options.cert_file.empty() && !options.key_file.empty();
  if (s->tls) {
    auto tls = std::make_unique<httplib::SSLServer>(options.cert_file.c_str(), options.key_file.c_str());
    if (!tls->is_valid()) throw std::runtime_error("cannot read the certificate " + options.cert_file);
    s->server = std::move(tls);
  } else {
    s->server = std::make_unique<httplib::Server>();
  }
  auto& server = *s->server;
  // The handler and the server thread hold a bare pointer to the state, so stop() must join the
  // thread before the state is released.
  auto handler = [s](const httplib::Request& req, httplib::Response& res) { s->handle(req, res); };
  // httplib also routes HEAD requests to the Get handlers.
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);
  server.set_keep_alive_max_count(1000);
  // Enough handler threads for the many stalled calls some tests hold open at once.
  server.new_task_queue = [] { return new httplib::ThreadPool(72); };
  // Idle keep-alive connections hold up stop(); a short limit keeps test teardown quick.
  server.set_keep_alive_timeout(1);
  if (options.port != 0) {
    if (!server.bind_to_port("127.0.0.1", options.port))
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    s->port = options.port;
  } else {
    s->port = server.bind_to_any_port("127.0.0.1");
  }
  // Waiting for the running state matters because httplib's stop() has no effect before it, and
  // the join in stop() would then not return.
  s->thread = std::thread([s] { s->server->listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeProvider::~FakeProvider() { stop(); }

void FakeProvider::stop() {
  {
    std::lock_guard lock(state_->mutex);  // a waiter checks `stopping` under this lock
    // The exchange lets only the first call shut down; a later one, such as the destructor's,
    // returns at once.
    if (state_->stopping.exchange(true)) return;
  }
  state_->acked.notify_all();
  state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int FakeProvider::port() const { return state_->port; }

std::string FakeProvider::base_url() const {
  return (state_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(state_->port);
}

void FakeProvider::script(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard lock(state_->mutex);
  state_->scripts[path] = std::move(replies);
  // Starts the new list at its first reply, however many requests the path has already served.
  state_->served[path] = 0;
}

std::vector<RecordedRequest> FakeProvider::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

void FakeProvider::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->log_base += state_->log.size();
  state_->log.clear();
}

// Takes no lock itself, because requests() locks the non-recursive mutex. HEAD requests are logged
// under the bare path, so they are included here although their script key starts with "HEAD ".
std::vector<RecordedRequest> FakeProvider::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (auto& r : requests()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

void FakeProvider::acknowledge() {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->acks_given;
  }
  // Wakes every waiting reply, but take_ack lets just one of them spend this acknowledgement.
  state_->acked.notify_all();
}

// Counts distinct address and port pairs in the current log, so clear_requests() restarts the
// count and a connection that sent no request is not counted.
std::size_t FakeProvider::connections_used() const {
  std::set<std::string> remotes;
  for (const auto& r : requests()) remotes.insert(r.remote);
  return remotes.size();
}

}  // namespace fake_provider
