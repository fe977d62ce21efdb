#pragma once

#include <chrono>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/context.h"
#include "core/error.h"
#include "term/cmd.h"
#include "term/environment.h"
#include "term/events.h"
#include "term/renderer.h"

namespace tessary::term {

// What a program runs: a value with three functions, Init, Update and View.
// Init gives the first command; Update takes one message and returns the
// next model and a command (either may be the same/absent); View renders the
// whole screen. Only Update's result replaces the model, and only on the
// loop's thread.
template <typename M>
concept ProgramModel = std::movable<M> && requires(const M& m, const Msg& msg) {
  { m.Init() } -> std::convertible_to<Cmd>;
  { m.Update(msg) } -> std::convertible_to<std::pair<M, Cmd>>;
  { m.View() } -> std::convertible_to<std::string>;
};

// Everything a program reads and writes, passed in so tests can run it
// without a terminal.
struct ProgramOptions {
  // Bytes of key presses and pastes; -1 for none. Read until end of file.
  int input_fd = -1;
  // Where frames are drawn when no renderer is given; -1 for nowhere.
  int output_fd = -1;
  // Chooses the colour profile of the ANSI renderer (COLORTERM).
  Environment environment;
  // The window size sent to the model before anything else.
  WindowSize window_size{80, 24};
  // Readable when the window was resized; -1 for never. The loop reads it
  // empty and asks query_size for the new size.
  int resize_fd = -1;
  std::function<WindowSize()> query_size;
  // Draws the frames; when empty, an AnsiRenderer on output_fd (or a
  // NullRenderer when there is no output).
  std::shared_ptr<Renderer> renderer;
  // How long quitting waits for cancelled commands to return.
  std::chrono::milliseconds shutdown_timeout{2000};
  // How long an answer to the background-colour query is awaited.
  std::chrono::milliseconds background_timeout{200};
};

namespace detail {

// The model as the loop sees it.
class ModelSlot {
 public:
  virtual ~ModelSlot() = default;
  virtual Cmd Init() = 0;
  // Hands msg to Update and keeps the model it returns.
  virtual Cmd Update(const Msg& msg) = 0;
  virtual std::string View() = 0;
};

struct Mailbox;
std::shared_ptr<Mailbox> NewMailbox();
void Post(Mailbox& mailbox, Msg msg);
Error RunLoop(ModelSlot& model, const ProgramOptions& options, const std::shared_ptr<Mailbox>& mailbox,
              const Context& ctx);

}  // namespace detail

// Runs a model: reads input, turns it into messages, hands every message to
// Update on this one loop, runs the commands Update returns on worker
// threads and draws View after each change. Run returns when a QuitMsg
// arrives (Quit()), when ctx is cancelled, or on an error (an exception from
// Update or View, a command that threw, a failed read or draw). On the way
// out it cancels the context of the commands still running and waits up to
// shutdown_timeout for them to return.
template <ProgramModel M>
class Program {
 public:
  explicit Program(M model, ProgramOptions options = {})
      : slot_(std::move(model)), options_(std::move(options)), mailbox_(detail::NewMailbox()) {}

  // Runs until quit. Empty on a normal quit; the context's error wrapped as
  // "program interrupted: …" when ctx was cancelled; otherwise the failure.
  [[nodiscard]] Error Run(const Context& ctx = Context::Background()) {
    return detail::RunLoop(slot_, options_, mailbox_, ctx);
  }

  // Delivers msg to Update as if a command had returned it. Safe from any
  // thread, before or during Run; dropped after Run returned.
  void Send(Msg msg) const { detail::Post(*mailbox_, std::move(msg)); }

  // The model as the last Update left it.
  [[nodiscard]] const M& Model() const { return slot_.model; }

 private:
  struct Slot : detail::ModelSlot {
    explicit Slot(M m) : model(std::move(m)) {}
    Cmd Init() override { return model.Init(); }
    Cmd Update(const Msg& msg) override {
      auto [next, cmd] = model.Update(msg);
      model = std::move(next);
      return cmd;
    }
    std::string View() override { return model.View(); }
    M model;
  };
  Slot slot_;
  ProgramOptions options_;
  std::shared_ptr<detail::Mailbox> mailbox_;
};

}  // namespace tessary::term
