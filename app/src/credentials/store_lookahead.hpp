#pragma once
// The credential store asked ahead, on a thread of its own, for the entries that the next key
// reads will want: a capture starts it, and the extraction that follows it (and that
// extraction's connection warm-up) take the answers instead of asking the store while the user
// waits. On a session bus the store's lookup is most of a key read. An answer serves one read,
// only while it is fresh and never after a key was saved or removed; a key it holds lives in a
// locked page (never swapped out, left out of core dumps) until that read or until its time is
// up, and is then wiped. Where no page can be locked no key is held: the read asks the store.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tindrel::credentials {

class StoreLookahead {
 public:
  using Answer = std::expected<std::string, std::string>;
  using Ask = std::function<Answer(const std::string& user)>;

  StoreLookahead(Ask ask, std::chrono::milliseconds fresh_for);
  ~StoreLookahead();
  StoreLookahead(const StoreLookahead&) = delete;
  StoreLookahead& operator=(const StoreLookahead&) = delete;

  // Asks for `users`, one after another, in place of any earlier round.
  void start(std::vector<std::string> users);
  // The answer asked ahead for `user`, waited for while it is on its way; nothing when none is
  // fresh (the caller asks the store itself).
  std::optional<Answer> take(const std::string& user);
  // Drops every answer (a key was saved or removed).
  void forget();

 private:
  struct Round;
  struct Shared {
    Ask ask;
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<Round> current;
  };
  static void run(std::shared_ptr<Shared> shared, std::shared_ptr<Round> round);
  static void end(Shared& shared, Round& round);

  std::shared_ptr<Shared> shared_;
  std::chrono::milliseconds fresh_for_;
};

}  // namespace tindrel::credentials
