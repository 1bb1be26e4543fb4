/*
 * Looks a command up by name in the table, runs its body on the thread its Exec kind calls for,
 * and turns the outcome into a resolve or reject of the page's call.
 */
#include "app_shell/router.hpp"

#include "core/runtime.hpp"

namespace tindrel::app_shell {
void answer_call(const desktop::InvokeCall& call, core::Outcome outcome) {
  if (outcome) {
    call.resolver->resolve(std::move(*outcome));
  } else {
    // With the replace handler, invalid UTF-8 in the error text becomes U+FFFD; the default
    // handler would throw and leave the call unanswered.
    call.resolver->reject(
        nlohmann::json(outcome.error()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

namespace {

void run(const CommandEntry& entry, const desktop::InvokeCall& call) {
  Invocation in{call, Args(entry.name, call.args)};
  auto outcome = entry.body(in);
  // The body's own later work answers this call, so answering here too would be a second reply.
  if (entry.exec == Exec::Deferred && outcome) return;
  answer_call(call, std::move(outcome));
}

}  // namespace

const CommandEntry* find_command(std::string_view name) {
  for (const auto& e : command_table()) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

bool dispatch_command(desktop::InvokeCall call) {
  const CommandEntry* entry = find_command(call.command);
  if (!entry) return false;
  switch (entry->exec) {
    case Exec::Sync:
    case Exec::Deferred: run(*entry, call); break;
    // The task owns the call but holds only a pointer to the entry, so the command table must
    // outlive queued work.
    case Exec::Async: core::spawn([entry, call = std::move(call)] { run(*entry, call); }); break;
    case Exec::Network: core::spawn_network([entry, call = std::move(call)] { run(*entry, call); }); break;
    case Exec::Ordered: core::spawn_ordered([entry, call = std::move(call)] { run(*entry, call); }); break;
  }
  return true;
}

}  // namespace tindrel::app_shell
