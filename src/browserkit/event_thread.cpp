#include "event_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "gui_thread.h"

namespace browserkit {
namespace {

struct EventQueue {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<std::function<void()>> tasks;
  bool started = false;
  bool failed = false;
};

// Lives as long as the process, like the thread that serves it.
EventQueue& Queue() {
  static auto* queue = new EventQueue;
  return *queue;
}

[[noreturn]] void ServeEvents(EventQueue& queue) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue.lock);
      queue.posted.wait(lock, [&] { return !queue.tasks.empty(); });
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
    }
    task();
  }
}

}  // namespace

void PostToEventThread(std::function<void()> task) {
  EventQueue& queue = Queue();
  std::unique_lock lock(queue.lock);
  if (!queue.started && !queue.failed) {
    try {
      std::thread([&queue] { ServeEvents(queue); }).detach();
      queue.started = true;
    } catch (const std::system_error&) {
      queue.failed = true;
    }
  }
  if (queue.failed) {
    // Without a thread of their own, the events still arrive, from the GUI thread's loop.
    lock.unlock();
    PostToGuiThread(std::move(task));
    return;
  }
  queue.tasks.push_back(std::move(task));
  queue.posted.notify_one();
}

}  // namespace browserkit
