#pragma once
// The one event loop of the transport: a thread of its own drives every transfer of the
// process through a curl multi handle woken by socket readiness (epoll), curl's timer and an
// event descriptor for new work. Callers never drive curl; they wait on their exchange, which
// the loop fills the moment curl hands it bytes.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

namespace tdrl_openai_client::http {

// One request and what has arrived of its answer. The loop writes, the caller reads; the
// fields under `mutex` are the only ones both touch while the transfer runs.
struct Exchange {
  // Set up by the caller before the loop takes the transfer, then owned by the loop.
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string url;
  std::string request_body;
  std::array<char, CURL_ERROR_SIZE> errbuf{};

  std::mutex mutex;
  std::condition_variable changed;
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  bool head_done = false;
  bool follows_redirects = false;  // a redirect head is not the answer
  bool reused_connection = false;
  std::deque<std::string> chunks;
  std::size_t queued_bytes = 0;
  bool paused = false;  // the loop stopped reading until the caller takes what is queued
  bool finished = false;
  CURLcode result = CURLE_OK;
  long os_errno = 0;
  std::string error_detail;

  // Set before the start for a caller that does not wait: the loop calls it once, on its own
  // thread and outside curl, when the head has arrived or the exchange ended without one.
  std::function<void(const std::shared_ptr<Exchange>&)> on_settled;

  Exchange() = default;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange();
};

// Bytes the loop queues for a caller before it pauses the transfer; it resumes below half.
inline constexpr std::size_t kQueuedBytesLimit = std::size_t{1} << 20;

// Hands a prepared transfer to the loop, which sets its callbacks; what arrives and the end
// fill `exchange`. A loop that cannot start finishes the exchange with a failure.
void engine_start(const std::shared_ptr<Exchange>& exchange);
// Ends a transfer whose caller lost interest; harmless after it finished.
void engine_cancel(const std::shared_ptr<Exchange>& exchange);
// Reading resumes once the caller has taken enough of what was queued.
void engine_resume(const std::shared_ptr<Exchange>& exchange);
// Runs `task` on the loop's thread once `delay` has passed; no thread waits meanwhile.
void engine_after(std::chrono::milliseconds delay, std::function<void()> task);

}  // namespace tdrl_openai_client::http
