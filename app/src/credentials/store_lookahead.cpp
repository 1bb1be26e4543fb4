#include "credentials/store_lookahead.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>

#include <openssl/crypto.h>

namespace tindrel::credentials {
namespace {

// One secret in pages of its own, locked in memory and wiped when released.
class LockedSecret {
 public:
  LockedSecret() = default;
  LockedSecret(const LockedSecret&) = delete;
  LockedSecret& operator=(const LockedSecret&) = delete;
  ~LockedSecret() { release(); }

  // False when no page could be locked: nothing is held then.
  bool hold(std::string_view text) {
    release();
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
    const std::size_t size = (std::max<std::size_t>(text.size(), 1) + unit - 1) / unit * unit;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    if (::mlock(p, size) != 0) {
      ::munmap(p, size);
      return false;
    }
    (void)::madvise(p, size, MADV_DONTDUMP);
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    data_ = p;
    size_ = size;
    length_ = text.size();
    return true;
  }
  std::string text() const { return data_ ? std::string(static_cast<const char*>(data_), length_) : std::string(); }
  void release() {
    if (!data_) return;
    OPENSSL_cleanse(data_, size_);
    ::munlock(data_, size_);
    ::munmap(data_, size_);
    data_ = nullptr;
  }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t length_ = 0;
};

void cleanse(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

}  // namespace

struct StoreLookahead::Round {
  struct Entry {
    std::string user;
    bool done = false;   // the store answered
    bool taken = false;  // a read has had the answer
    bool usable = false;  // a key held in its locked page, or the store's error
    bool ok = false;
    std::string error;
    LockedSecret secret;
  };
  explicit Round(std::size_t n) : entries(n) {}
  std::vector<Entry> entries;
  std::chrono::steady_clock::time_point due;
  bool over = false;
};

StoreLookahead::StoreLookahead(Ask ask, std::chrono::milliseconds fresh_for)
    : shared_(std::make_shared<Shared>()), fresh_for_(fresh_for) {
  shared_->ask = std::move(ask);
}

StoreLookahead::~StoreLookahead() { forget(); }

void StoreLookahead::end(Shared& shared, Round& round) {
  for (auto& e : round.entries) e.secret.release();
  round.over = true;
  if (shared.current.get() == &round) shared.current.reset();
  shared.changed.notify_all();
}

void StoreLookahead::start(std::vector<std::string> users) {
  auto round = std::make_shared<Round>(users.size());
  for (std::size_t i = 0; i < users.size(); ++i) round->entries[i].user = std::move(users[i]);
  round->due = std::chrono::steady_clock::now() + fresh_for_;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->current) end(*shared_, *shared_->current);
    shared_->current = round;
  }
  std::thread(run, shared_, std::move(round)).detach();
}

void StoreLookahead::run(std::shared_ptr<Shared> shared, std::shared_ptr<Round> round) {
  for (auto& e : round->entries) {
    {
      std::lock_guard lock(shared->mutex);
      if (round->over) break;
    }
    Answer answer = shared->ask(e.user);
    std::lock_guard lock(shared->mutex);
    if (answer) {
      e.ok = true;
      e.usable = !round->over && e.secret.hold(*answer);
      cleanse(*answer);
    } else {
      e.usable = true;
      e.error = std::move(answer.error());
    }
    e.done = true;
    shared->changed.notify_all();
    if (round->over) break;
  }
  // Held until every answer is taken, the round is dropped or its time is up; then wiped.
  std::unique_lock lock(shared->mutex);
  shared->changed.wait_until(lock, round->due, [&] {
    return round->over || std::all_of(round->entries.begin(), round->entries.end(), [](const auto& e) { return e.taken; });
  });
  if (!round->over) end(*shared, *round);
}

std::optional<StoreLookahead::Answer> StoreLookahead::take(const std::string& user) {
  std::unique_lock lock(shared_->mutex);
  auto round = shared_->current;
  if (!round || std::chrono::steady_clock::now() >= round->due) return std::nullopt;
  auto it = std::find_if(round->entries.begin(), round->entries.end(),
                         [&](const auto& e) { return e.user == user && !e.taken; });
  if (it == round->entries.end()) return std::nullopt;
  // The store's own time-out bounds this wait.
  shared_->changed.wait(lock, [&] { return it->done || round->over; });
  if (round->over || !it->usable) return std::nullopt;
  it->taken = true;
  std::optional<Answer> out = it->ok ? Answer(it->secret.text()) : Answer(std::unexpected(it->error));
  it->secret.release();
  shared_->changed.notify_all();
  return out;
}

void StoreLookahead::forget() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->current) end(*shared_, *shared_->current);
}

}  // namespace tindrel::credentials
