/*
 * Runs a model on one thread that polls the input, a wake-up pipe and the resize descriptor. Input
 * events, resizes and mailbox messages end in Deliver, which calls the model's Update and
 * dispatches the command it returns. Each command runs on its own detached thread and posts its
 * result to the mailbox, whose pipe wakes the poll. After each round the loop draws if the model
 * was updated. A quit, an error or a cancelled context ends the loop, and Shutdown then cancels
 * the commands and closes the mailbox.
 */
#include "term/program.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "core/format.h"
#include "term/input_decoder.h"

namespace tessary::term::detail {

// Shared by the loop, the program and the command threads. mu guards queue and closed. The
// descriptors are closed with the last owner, so a command that returns late cannot write to a
// number already reused.
struct Mailbox {
  std::mutex mu;
  std::deque<Msg> queue;
  bool closed = false;
  int wake_read = -1;
  int wake_write = -1;

  ~Mailbox() {
    if (wake_read >= 0) {
      ::close(wake_read);
    }
    if (wake_write >= 0) {
      ::close(wake_write);
    }
  }
};

std::shared_ptr<Mailbox> NewMailbox() {
  auto box = std::make_shared<Mailbox>();
  int fds[2];
  // Non-blocking ends let DrainMailbox read until the pipe is empty and keep Post from stalling on
  // a full pipe while it holds the lock.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    box->wake_read = fds[0];
    box->wake_write = fds[1];
  }
  return box;
}

void Post(Mailbox& mailbox, Msg msg) {
  std::lock_guard<std::mutex> lock(mailbox.mu);
  if (mailbox.closed) {
    return;
  }
  mailbox.queue.push_back(std::move(msg));
  const char byte = 1;
  // A full pipe already holds a pending wake-up.
  [[maybe_unused]] const ssize_t n = ::write(mailbox.wake_write, &byte, 1);
}

namespace {

// A command threw: the program stops with this text.
struct CommandFailure {
  // Travels through the mailbox like a normal message, so a worker never touches error_ itself.
  std::string what;
};

// Counts the commands still running so quitting can wait for them.
struct Workers {
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;
};

using Clock = std::chrono::steady_clock;

// Its members belong to the thread in Run; workers reach only the mailbox, the worker count and
// their context, each through their own copy. The model and the options are held by reference and
// must outlive the loop.
class Loop {
 public:
  Loop(ModelSlot& model, const ProgramOptions& options, std::shared_ptr<Mailbox> mailbox, const Context& ctx)
      : model_(model), options_(options), mailbox_(std::move(mailbox)), ctx_(ctx) {
    // Commands run under a context derived from ctx, and cancel_ is kept for Shutdown to call.
    auto [commands, cancel] = Context::WithCancel(ctx);
    commands_ = commands;
    cancel_ = cancel;
    if (options_.renderer) {
      renderer_ = options_.renderer;
    } else if (options_.output_fd >= 0) {
      renderer_ = std::make_shared<AnsiRenderer>(options_.output_fd, DetectColorProfile(options_.environment),
                                                 options_.window_size);
    } else {
      renderer_ = std::make_shared<NullRenderer>();
    }
    input_open_ = options_.input_fd >= 0;
  }

  Error Run() {
    // Init's command may already be running when the window size is delivered, but its result
    // waits in the mailbox, as do messages sent before Run. The model therefore sees the size
    // first.
    Guarded([&] {
      Dispatch(model_.Init());
      Deliver(options_.window_size);
      Draw();
    });
    while (!quit_ && !error_) {
      // Cancellation does not wake the poll, so it is noticed once the current wait, at most 100
      // ms, is over. A quit ends the loop before this check and so returns no interruption error.
      if (ctx_.Done()) {
        error_ = Errorf("program interrupted: %w", ctx_.Err());
        break;
      }
      Guarded([&] { Step(); });
    }
    Shutdown();
    return error_;
  }

 private:
  // Runs fn, turning an exception from the model into the program's error.
  template <typename F>
  void Guarded(F&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      error_ = Errorf("terminal program: %s", e.what());
    } catch (...) {
      error_ = Error::New("terminal program: unknown exception");
    }
  }

  // One round: wait, take input, then mailbox messages, then a resize, and draw at most once for
  // all of them. The slots remember where each descriptor landed in fds, since absent ones are
  // left out.
  void Step() {
    pollfd fds[3];
    int count = 0;
    int input_slot = -1, wake_slot = -1, resize_slot = -1;
    if (input_open_) {
      input_slot = count;
      fds[count++] = {options_.input_fd, POLLIN, 0};
    }
    if (mailbox_->wake_read >= 0) {
      wake_slot = count;
      fds[count++] = {mailbox_->wake_read, POLLIN, 0};
    }
    if (options_.resize_fd >= 0) {
      resize_slot = count;
      fds[count++] = {options_.resize_fd, POLLIN, 0};
    }

    // Wake up for a held Esc, an expiring query, and to notice cancellation.
    auto timeout = std::chrono::milliseconds(100);
    const auto now = Clock::now();
    if (decoder_.Pending()) {
      const auto left = InputDecoder::kEscTimeout - (now - last_input_);
      // The cast drops fractions, so 1 ms is added to wake after the deadline and not just before
      // it: 7.4 ms left becomes a wait of 8 ms. An expired deadline gives 1 ms.
      timeout = std::min(timeout, std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                                           std::chrono::milliseconds(0)) +
                                      std::chrono::milliseconds(1));
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(timeout.count()));
    // An interrupted poll is no failure; the round goes on, and the checks for ready > 0 skip the
    // descriptors.
    if (ready < 0 && errno != EINTR) {
      error_ = Errorf("terminal program: poll: %s", std::strerror(errno));
      return;
    }
    const auto after = Clock::now();
    // Measured after the poll, so the time just spent waiting counts towards the Esc timeout.
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(after - last_input_);

    // A hang-up or error also leads to a read, which reports the end of input or the failure.
    if (ready > 0 && input_slot >= 0 && (fds[input_slot].revents & (POLLIN | POLLHUP | POLLERR))) {
      ReadInput(quiet);
    } else if (decoder_.Pending()) {
      HandleInput(decoder_.Idle(quiet));
    }
    if (ready > 0 && wake_slot >= 0 && (fds[wake_slot].revents & POLLIN)) {
      DrainMailbox();
    }
    if (ready > 0 && resize_slot >= 0 && (fds[resize_slot].revents & POLLIN) && !quit_ && !error_) {
      // One read: the descriptor may be blocking, and any byte left over
      // only brings one more (harmless) size message.
      char buf[64];
      [[maybe_unused]] const ssize_t n = ::read(options_.resize_fd, buf, sizeof buf);
      const WindowSize size = options_.query_size ? options_.query_size() : options_.window_size;
      if (Error err = renderer_->Resize(size)) {
        error_ = err;
        return;
      }
      Deliver(size);
    }
    if (background_deadline_ && after > *background_deadline_) {
      background_deadline_.reset();
    }
    if (dirty_ && !quit_ && !error_) {
      Draw();
    }
  }

  void ReadInput(std::chrono::milliseconds quiet) {
    char buf[4096];
    const ssize_t n = ::read(options_.input_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      return;
    }
    if (n < 0) {
      error_ = Errorf("terminal program: read input: %s", std::strerror(errno));
      return;
    }
    if (n == 0) {
      // End of input: keep running on commands and messages alone.
      input_open_ = false;
      // No more bytes can complete a held sequence, so the decoder is told that the full timeout
      // has passed.
      HandleInput(decoder_.Idle(InputDecoder::kEscTimeout));
      return;
    }
    // The silence before this read is reported first, so a held Esc whose time ran out is not
    // joined to the new bytes.
    std::vector<InputEvent> events = decoder_.Idle(quiet);
    std::vector<InputEvent> more = decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    events.insert(events.end(), more.begin(), more.end());
    last_input_ = Clock::now();
    HandleInput(events);
  }

  void HandleInput(const std::vector<InputEvent>& events) {
    for (const InputEvent& event : events) {
      if (quit_ || error_) {
        return;
      }
      if (const auto* key = std::get_if<Key>(&event)) {
        Deliver(*key);
      } else if (const auto* paste = std::get_if<Paste>(&event)) {
        Deliver(*paste);
      } else if (const auto* bg = std::get_if<BackgroundColor>(&event)) {
        // Only an answer to our own, recent question counts.
        if (background_deadline_ && Clock::now() <= *background_deadline_) {
          background_deadline_.reset();
          Deliver(*bg);
        }
      }
    }
  }

  void DrainMailbox() {
    char buf[256];
    // The pipe is emptied before the queue is taken. The other way round, a message posted in
    // between could lose its wake-up byte and sit in the queue until the next post.
    while (::read(mailbox_->wake_read, buf, sizeof buf) > 0) {
    }
    std::deque<Msg> msgs;
    {
      std::lock_guard<std::mutex> lock(mailbox_->mu);
      // Swapping keeps the lock short and lets the messages be handled without it, so an Update
      // that posts a message does not deadlock.
      msgs.swap(mailbox_->queue);
    }
    for (Msg& msg : msgs) {
      // Messages queued behind a quit or a failure are dropped.
      if (quit_ || error_) {
        return;
      }
      Handle(std::move(msg));
    }
  }

  // Quit, batch, background query and command failure are dealt with here and do not reach the
  // model; other messages do.
  void Handle(Msg msg) {
    if (msg.type() == typeid(QuitMsg)) {
      quit_ = true;
    } else if (auto* batch = std::any_cast<BatchMsg>(&msg)) {
      for (Cmd& c : batch->cmds) {
        // Each command of a batch gets its own thread, so their results may arrive in any order.
        Dispatch(std::move(c));
      }
    } else if (msg.type() == typeid(BackgroundColorRequest)) {
      background_deadline_ = Clock::now() + options_.background_timeout;
      if (Error err = renderer_->Write("\x1b]11;?\x07")) {
        error_ = err;
      }
    } else if (const auto* failure = std::any_cast<CommandFailure>(&msg)) {
      error_ = Errorf("terminal program: command failed: %s", failure->what);
    } else {
      Deliver(msg);
    }
  }

  void Deliver(const Msg& msg) {
    Dispatch(model_.Update(msg));
    dirty_ = true;
  }

  void Dispatch(Cmd cmd) {
    if (!cmd) {
      return;
    }
    {
      std::lock_guard<std::mutex> lock(workers_->mu);
      // Counted before the thread starts, so Shutdown cannot see zero while a command is about to
      // run.
      ++workers_->running;
    }
    // Captures copies and shared pointers, not the loop, because a command may outlive both the
    // shutdown wait and the loop.
    auto run = [cmd = std::move(cmd), ctx = commands_, mailbox = mailbox_, workers = workers_] {
      Msg msg;
      try {
        msg = cmd(ctx);
      } catch (const std::exception& e) {
        msg = CommandFailure{e.what()};
      } catch (...) {
        msg = CommandFailure{"unknown exception"};
      }
      // An empty result means there is nothing to tell the model; results after cancellation are
      // dropped.
      if (msg.has_value() && !ctx.Done()) {
        Post(*mailbox, std::move(msg));
      }
      {
        std::lock_guard<std::mutex> lock(workers->mu);
        --workers->running;
      }
      workers->cv.notify_all();
    };
    try {
      std::thread(std::move(run)).detach();
    } catch (const std::system_error& e) {
      {
        std::lock_guard<std::mutex> lock(workers_->mu);
        // No thread will take this count back, and leaving it would make Shutdown wait its full
        // timeout.
        --workers_->running;
      }
      error_ = Errorf("terminal program: start command: %s", e.what());
    }
  }

  void Draw() {
    dirty_ = false;
    std::string view = model_.View();
    // drawn_ makes sure the first frame is sent even when the view is empty, as last_view_ starts
    // empty too.
    if (drawn_ && view == last_view_) {
      return;
    }
    if (Error err = renderer_->Render(view)) {
      error_ = err;
      return;
    }
    drawn_ = true;
    last_view_ = std::move(view);
  }

  void Shutdown() {
    // Running commands see the cancellation and get time to clean up.
    cancel_();
    {
      std::unique_lock<std::mutex> lock(workers_->mu);
      // The wait has a limit, so a command that ignores the cancellation cannot hold up the exit
      // for ever.
      workers_->cv.wait_for(lock, options_.shutdown_timeout, [&] { return workers_->running == 0; });
    }
    std::lock_guard<std::mutex> lock(mailbox_->mu);
    // From here on Post drops messages, including those of commands still running.
    mailbox_->closed = true;
    mailbox_->queue.clear();
  }

  ModelSlot& model_;
  const ProgramOptions& options_;
  std::shared_ptr<Mailbox> mailbox_;
  Context ctx_;
  Context commands_ = Context::Background();
  Context::CancelFunc cancel_;
  std::shared_ptr<Renderer> renderer_;
  std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();
  InputDecoder decoder_;
  Clock::time_point last_input_ = Clock::now();
  std::optional<Clock::time_point> background_deadline_;
  bool input_open_ = false;
  bool quit_ = false;
  bool dirty_ = false;
  bool drawn_ = false;
  std::string last_view_;
  Error error_;
};

}  // namespace

Error RunLoop(ModelSlot& model, const ProgramOptions& options, const std::shared_ptr<Mailbox>& mailbox,
              const Context& ctx) {
  Loop loop(model, options, mailbox, ctx);
  return loop.Run();
}

}  // namespace tessary::term::detail
