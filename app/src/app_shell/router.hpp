#pragma once
// The one door from the page to the core: a fixed table of 50 commands. Synchronous commands
// run on the calling (event-loop) thread; asynchronous ones move to the worker runtime with
// their arguments unread, and those that wait on the network to the runtime's network pool.
#include <span>
#include <string_view>

#include "app_shell/args.hpp"
#include "core/outcome.hpp"
#include "desktop/app.hpp"

namespace tindrel::app_shell {

// Deferred runs like Sync, but a body that succeeds has handed the call to work that answers it
// later (a clipboard callback, say); only its failure is answered at once. Network runs like
// Async on the network pool, so a call waiting on a provider holds no command worker.
// Ordered runs off the event loop too, one call after another in the order they came (the key
// commands: a credential store that does not answer must not freeze the page, and a key saved
// is the key the next call reads).
enum class Exec { Sync, Async, Deferred, Network, Ordered };

struct Invocation {
  const desktop::InvokeCall& call;
  Args args;
};

using CommandBody = core::Outcome (*)(const Invocation&);

struct CommandEntry {
  std::string_view name;
  Exec exec;
  CommandBody body;
};

std::span<const CommandEntry> command_table();
const CommandEntry* find_command(std::string_view name);

// Answers the call with the outcome: the JSON text, or the failure as a JSON string.
void answer_call(const desktop::InvokeCall& call, core::Outcome outcome);

// True when the name is in the table; the call is then answered exactly once.
bool dispatch_command(desktop::InvokeCall call);

}  // namespace tindrel::app_shell
