/*
 * Runs curl transfers and delayed tasks on one background thread, driven by epoll. Other threads
 * put work into an inbox and write to an eventfd; the loop takes it over, lets curl act on ready
 * sockets and timers, and curl's callbacks fill the Exchange that the caller reads. An Exchange's
 * progress is shared under its own mutex and announced through its condition variable, or through
 * on_settled for callers that do not wait. The curl multi handle, the active transfers and the
 * timers belong to the loop thread once it runs, so they need no lock.
 */
#include "engine.hpp"
#include <strings.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace tdrl_openai_client::http {

// The handle goes first because it may still refer to the header list. A running transfer is held
// by Loop::active_, so this is not reached while the loop still has the handle.
Exchange::~Exchange() {
  if (easy) curl_easy_cleanup(easy);
  if (header_list) curl_slist_free_all(header_list);
}

namespace {

using Clock = std::chrono::steady_clock;

std::string_view trim_line(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// 304 and other 3xx codes count as final answers, as does a redirect without a Location value,
// since there is nowhere to go. Reads the head fields, so the caller holds the exchange's mutex.
bool is_followed_redirect(const Exchange& ex) {
  const bool redirect = ex.status == 301 || ex.status == 302 || ex.status == 303 || ex.status == 307 ||
                        ex.status == 308;
  if (!redirect) return false;
  for (const auto& [name, value] : ex.headers) {
    if (name.size() == 8 && ::strncasecmp(name.c_str(), "location", 8) == 0 && !value.empty()) return true;
  }
  return false;
}

// Runs on the loop's thread, inside curl.
size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
  auto* ex = static_cast<Exchange*>(self_ptr);
  std::string_view line(data, size * count);
  std::lock_guard lock(ex->mutex);
  if (ex->head_done) return size * count;  // trailers: the caller already reads the head
  // A new status line starts a new head, so fields from an interim answer or an earlier redirect
  // do not mix with the final ones.
  if (line.starts_with("HTTP/")) {
    ex->headers.clear();
    auto space = line.find(' ');
    ex->status = 0;
    if (space != std::string_view::npos) {
      // Reads digits up to the first other character: "HTTP/2 200" gives 2, 20, 200. Without a
      // space the status stays 0, and the head is not taken as final.
      for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        ex->status = static_cast<std::uint16_t>(ex->status * 10 + (line[i] - '0'));
    }
  } else if (trim_line(line).empty()) {
    // The end of a head; interim 1xx heads are followed by the real one, and so are redirects
    // that curl follows.
    if (ex->status >= 200 && !(ex->follows_redirects && is_followed_redirect(*ex))) {
      // Zero new connections for this transfer means that a pooled one was used.
      long connects = 0;
      curl_easy_getinfo(ex->easy, CURLINFO_NUM_CONNECTS, &connects);
      ex->reused_connection = connects == 0;
      ex->head_done = true;
      ex->changed.notify_all();
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    ex->headers.emplace_back(std::string(trim_line(line.substr(0, colon))),
                             std::string(trim_line(line.substr(colon + 1))));
  }
  // curl takes a count other than the one it offered as an error and stops the transfer, so lines
  // that are ignored are reported as consumed too.
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
  auto* ex = static_cast<Exchange*>(self_ptr);
  std::lock_guard lock(ex->mutex);
  // Checked before the piece is added, so the queue can pass the limit by part of one piece.
  // Pausing must leave the piece unqueued, because curl delivers the same bytes again.
  if (ex->queued_bytes >= kQueuedBytesLimit) {
    // curl keeps these bytes and offers them again once the caller has caught up.
    ex->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Body bytes show that the head is over, also where on_header held it back as a redirect.
  ex->head_done = true;
  ex->chunks.emplace_back(data, size * count);
  ex->queued_bytes += size * count;
  ex->changed.notify_all();
  return size * count;
}

class Loop {
 public:
  enum class Op { Start, Cancel, Resume };

  static Loop& instance() {
    // Lives as long as the process: transfers may still run while static objects go away.
    static Loop* loop = new Loop();
    return *loop;
  }

  // May be called from any thread, the loop's own included. Without a loop, a Start fails on the
  // calling thread so that nobody waits forever, while Cancel and Resume have no transfer to act
  // on.
  void post(Op op, std::shared_ptr<Exchange> exchange) {
    if (!ready_) {
      if (op == Op::Start) {
        fail_at_once(*exchange, "the transport's event loop could not be started");
        settle(exchange);
      }
      return;
    }
    {
      std::lock_guard lock(inbox_mutex_);
      inbox_.emplace_back(op, std::move(exchange));
    }
    // Must come after the push: woken earlier, the loop could find the inbox empty and go back to
    // sleep with the entry waiting.
    wake();
  }

  void post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    if (!ready_) {
      task();  // without a loop there is nothing to wait on: the task sees its sends fail at once
      return;
    }
    {
      std::lock_guard lock(inbox_mutex_);
      // The due time is fixed here, so time spent in the inbox counts towards the delay.
      timer_inbox_.emplace_back(Clock::now() + delay, std::move(task));
    }
    wake();
  }

 private:
  Loop() {
    multi_ = curl_multi_init();
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // An early return leaves ready_ false; post and post_after then answer without a loop instead
    // of queueing work nobody takes.
    if (!multi_ || epoll_fd_ < 0 || wake_fd_ < 0) return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_fd_;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev) != 0) return;
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Loop::on_socket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Loop::on_timer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    try {
      // Started last, once curl's callbacks are set. Detaching fits because the Loop object is
      // never destroyed, so `this` stays valid for the thread.
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
      return;
    }
    ready_ = true;
  }

  void wake() {
    std::uint64_t one = 1;
    // A full counter still wakes the loop, so a failed write loses nothing.
    (void)!::write(wake_fd_, &one, sizeof one);
  }

  // Tells a caller that does not wait that its exchange has a head or has ended; once.
  static void settle(const std::shared_ptr<Exchange>& ex) {
    // The callback is taken out before it is called, so a head followed by the end of the transfer
    // reports once. Call this without holding the exchange's mutex, since the callback may read
    // the response.
    if (auto callback = std::exchange(ex->on_settled, nullptr)) callback(ex);
  }

  // Sets a curl error code although no transfer ran, so readers handle it like any failed one. It
  // only wakes waiting callers; those with a callback need settle() afterwards.
  static void fail_at_once(Exchange& ex, const char* detail) {
    std::lock_guard lock(ex.mutex);
    ex.finished = true;
    ex.result = CURLE_FAILED_INIT;
    ex.error_detail = detail;
    ex.changed.notify_all();
  }

  static int on_socket(CURL*, curl_socket_t fd, int what, void* self_ptr, void*) {
    auto* self = static_cast<Loop*>(self_ptr);
    if (what == CURL_POLL_REMOVE) {
      ::epoll_ctl(self->epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);  // may be closed already
      return 0;
    }
    epoll_event ev{};
    ev.events = (what & CURL_POLL_IN ? EPOLLIN : 0u) | (what & CURL_POLL_OUT ? EPOLLOUT : 0u);
    ev.data.fd = fd;
    // A changed interest is tried first; ENOENT means epoll does not know the socket yet. This
    // also covers a descriptor number reused after a close, which epoll drops by itself.
    if (::epoll_ctl(self->epoll_fd_, EPOLL_CTL_MOD, fd, &ev) != 0 && errno == ENOENT)
      ::epoll_ctl(self->epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
    return 0;
  }

  // Only notes the time, because curl must not be entered again from its own callback; run() makes
  // the call when it is due. A negative time-out disarms the timer, and 0 is due at once.
  static int on_timer(CURLM*, long timeout_ms, void* self_ptr) {
    auto* self = static_cast<Loop*>(self_ptr);
    self->timer_armed_ = timeout_ms >= 0;
    if (self->timer_armed_) self->timer_due_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
    return 0;
  }

  // The wait ends at the nearer of curl's timer and the earliest delayed task: 800 ms and 500 ms
  // give 500. With neither, -1 sleeps until a socket or wake() reports.
  int wait_ms() const {
    if (!timer_armed_ && timers_.empty()) return -1;
    auto due = timer_armed_ ? timer_due_ : timers_.begin()->first;
    if (!timers_.empty()) due = std::min(due, timers_.begin()->first);
    auto left = due - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so the loop never wakes just before the timer and spins.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

  void run() {
    std::array<epoll_event, 64> events{};
    while (true) {
      int n = ::epoll_wait(epoll_fd_, events.data(), static_cast<int>(events.size()), wait_ms());
      int running = 0;
      // An interrupted wait gives -1, so this loop is skipped and the steps below still run.
      // Events beyond the 64 slots are reported in the next round.
      for (int i = 0; i < n; ++i) {
        const auto& ev = events[static_cast<std::size_t>(i)];
        if (ev.data.fd == wake_fd_) {
          // The counter is emptied before take_inbox, so a post arriving after that step leaves it
          // set and the next wait returns at once.
          std::uint64_t count = 0;
          (void)!::read(wake_fd_, &count, sizeof count);
          continue;
        }
        int flags = (ev.events & EPOLLIN ? CURL_CSELECT_IN : 0) | (ev.events & EPOLLOUT ? CURL_CSELECT_OUT : 0) |
                    (ev.events & (EPOLLERR | EPOLLHUP) ? CURL_CSELECT_ERR : 0);
        curl_multi_socket_action(multi_, ev.data.fd, flags, &running);
      }
      // Comes before the timer check because adding a transfer makes curl arm its timer; one due
      // at once then starts in the same round.
      take_inbox();
      if (timer_armed_ && Clock::now() >= timer_due_) {
        timer_armed_ = false;  // curl arms it again from inside the call when it needs to
        curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
      }
      // Ended transfers are settled first and leave active_, so settle_heads looks at those still
      // running. Callbacks and tasks run here, outside curl, and what they post is taken up in the
      // next round.
      collect_finished();
      settle_heads();
      run_due_timers();
    }
  }

  // Exchanges of callers that do not wait whose head has come since the last round.
  void settle_heads() {
    std::vector<std::shared_ptr<Exchange>> due;
    for (const auto& [easy, ex] : active_) {
      if (!ex->on_settled) continue;
      std::lock_guard lock(ex->mutex);
      if (ex->head_done) due.push_back(ex);
    }
    // Called after the scan, when the lock taken for each exchange is released, so the callback
    // can lock it again.
    for (const auto& ex : due) settle(ex);
  }

  void run_due_timers() {
    const auto now = Clock::now();
    // Due tasks are taken out before the first one runs. One that schedules itself with no delay
    // goes through the inbox to a later round, so it cannot keep the loop from its sockets.
    std::vector<std::function<void()>> due;
    while (!timers_.empty() && timers_.begin()->first <= now) {
      due.push_back(std::move(timers_.begin()->second));
      timers_.erase(timers_.begin());
    }
    for (auto& task : due) task();
  }

  void take_inbox() {
    std::deque<std::pair<Op, std::shared_ptr<Exchange>>> work;
    std::vector<std::pair<Clock::time_point, std::function<void()>>> timers;
    {
      std::lock_guard lock(inbox_mutex_);
      // Swapping keeps the lock short and frees it before the work is done. A failed start can run
      // a callback that sends again, and that post locks the same mutex.
      work.swap(inbox_);
      timers.swap(timer_inbox_);
    }
    for (auto& [due, task] : timers) timers_.emplace(due, std::move(task));
    for (auto& [op, ex] : work) {
      switch (op) {
        case Op::Start: start(std::move(ex)); break;
        case Op::Cancel: remove(*ex); break;
        case Op::Resume:
          // The transfer may have ended before the request to resume arrived, so it must still be
          // active. curl may call on_body from inside this call, which locks the exchange's mutex;
          // it must not be held here.
          if (active_.contains(ex->easy)) curl_easy_pause(ex->easy, CURLPAUSE_CONT);
          break;
      }
    }
  }

  void start(std::shared_ptr<Exchange> ex) {
    CURL* h = ex->easy;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    // curl gets a plain pointer; the entry in active_ keeps the exchange alive until remove()
    // takes the handle out.
    curl_easy_setopt(h, CURLOPT_HEADERDATA, ex.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, ex.get());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, ex->errbuf.data());
    if (curl_multi_add_handle(multi_, h) != CURLM_OK) {
      fail_at_once(*ex, "curl could not start the request");
      settle(ex);
      return;
    }
    active_.emplace(h, std::move(ex));
  }

  // Takes a transfer out of the loop; its connection goes back to the pool when reusable.
  void remove(Exchange& ex) {
    auto it = active_.find(ex.easy);
    // A cancel may come after the transfer has ended; it then does nothing.
    if (it == active_.end()) return;
    auto keep = std::move(it->second);  // the exchange may be freed right after this
    active_.erase(it);
    curl_multi_remove_handle(multi_, ex.easy);
  }

  void collect_finished() {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = active_.find(msg->easy_handle);
      if (it == active_.end()) continue;
      // Copied, because remove() erases the map's own reference while the result still has to be
      // stored.
      std::shared_ptr<Exchange> ex = it->second;
      const CURLcode result = msg->data.result;  // `msg` is invalid once the handle is removed
      long os_errno = 0;
      curl_easy_getinfo(ex->easy, CURLINFO_OS_ERRNO, &os_errno);
      // Comes before finished is set: a waiting caller may act as soon as it sees that, and the
      // loop must be done with the handle by then.
      remove(*ex);
      {
        std::lock_guard lock(ex->mutex);
        ex->finished = true;
        ex->result = result;
        ex->os_errno = os_errno;
        if (ex->errbuf[0]) ex->error_detail = ex->errbuf.data();
        // A successful transfer has an answer even if on_header held its head back as a redirect,
        // so a caller waiting for the head is let through.
        if (result == CURLE_OK) ex->head_done = true;
        ex->changed.notify_all();
      }
      settle(ex);
    }
  }

  CURLM* multi_ = nullptr;
  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  bool ready_ = false;
  bool timer_armed_ = false;
  // Holds a meaningful time only while timer_armed_ is true.
  Clock::time_point timer_due_{};
  // Guards the two inboxes, the members through which other threads hand over work.
  std::mutex inbox_mutex_;
  std::deque<std::pair<Op, std::shared_ptr<Exchange>>> inbox_;
  std::vector<std::pair<Clock::time_point, std::function<void()>>> timer_inbox_;
  // The loop's own: transfers in progress and waits not yet due.
  std::unordered_map<CURL*, std::shared_ptr<Exchange>> active_;
  // Sorted by due time, so the first entry is the next to run; several tasks may share one time.
  std::multimap<Clock::time_point, std::function<void()>> timers_;
};

}  // namespace

void engine_start(const std::shared_ptr<Exchange>& exchange) { Loop::instance().post(Loop::Op::Start, exchange); }
// Returns before the transfer has stopped, so curl may still add to the exchange until the loop
// takes the entry. The shared pointer in the inbox keeps it valid until then.
void engine_cancel(const std::shared_ptr<Exchange>& exchange) { Loop::instance().post(Loop::Op::Cancel, exchange); }
void engine_resume(const std::shared_ptr<Exchange>& exchange) { Loop::instance().post(Loop::Op::Resume, exchange); }
void engine_after(std::chrono::milliseconds delay, std::function<void()> task) {
  Loop::instance().post_after(delay, std::move(task));
}

}  // namespace tdrl_openai_client::http
