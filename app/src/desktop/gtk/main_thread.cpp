#include "desktop/gtk/main_thread.hpp"

#include <glib.h>

namespace tindrel::desktop::gtk {

void MainThread::post(std::function<void()> fn) {
  if (is_current()) {
    fn();
    return;
  }
  enqueue(std::move(fn));
}

bool MainThread::enqueue(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
  }
  // An idle source always queues: g_main_context_invoke would run the work on the calling
  // worker whenever the loop is not running yet (during setup), off the GTK thread.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

void MainThread::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  done_.notify_all();
}

}  // namespace tindrel::desktop::gtk
