/*
 * Runs whole programs with a pipe in place of the terminal and a recording renderer, and judges
 * most of them by the log of the model they end with. Input, command results, resizes and Send all
 * reach TestModel::Update as messages; Update returns a copy of the model with the message's
 * description appended. What a model does beyond logging comes from the Script its copies share. A
 * program ends on q, on a Quit from its script, on cancellation or on a failure, so each test has
 * to bring one of these about or Run would not return.
 */
#include "term/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "term/key.h"

namespace tessary::term {
namespace {

using std::chrono::milliseconds;

std::string Describe(const Msg& msg) {
  if (const auto* k = std::any_cast<Key>(&msg)) {
    return "key:" + k->String();
  }
  if (const auto* p = std::any_cast<Paste>(&msg)) {
    return "paste:" + p->text;
  }
  if (const auto* s = std::any_cast<WindowSize>(&msg)) {
    return "size:" + std::to_string(s->width) + "x" + std::to_string(s->height);
  }
  if (const auto* b = std::any_cast<BackgroundColor>(&msg)) {
    return b->IsDark() ? "bg:dark" : "bg:light";
  }
  if (const auto* s = std::any_cast<std::string>(&msg)) {
    return "msg:" + *s;
  }
  return "other";
}

struct TestModel;

// What a test model does; shared by every copy of the model.
struct Script {
  std::function<Cmd()> init;
  // Called with the next model (its log already has msg); returns the command.
  std::function<Cmd(const Msg&, const TestModel&)> update;
};

// A model that logs every message it gets and the threads Update ran on.
struct TestModel {
  std::shared_ptr<const Script> script;
  std::vector<std::string> log;
  std::vector<std::thread::id> threads;

  Cmd Init() const { return script->init ? script->init() : Cmd{}; }
  std::pair<TestModel, Cmd> Update(const Msg& msg) const {
    TestModel next = *this;
    next.log.push_back(Describe(msg));
    next.threads.push_back(std::this_thread::get_id());
    // The q quits without asking the script, but it is logged first, so it shows up at the end of
    // the log.
    if (const auto* k = std::any_cast<Key>(&msg); k != nullptr && k->String() == "q") {
      return {next, Quit()};
    }
    Cmd cmd = script->update ? script->update(msg, next) : Cmd{};
    return {next, cmd};
  }
  // The view lists the log, so each handled message changes it.
  std::string View() const {
    std::string out;
    for (const auto& l : log) {
      out += l + "\n";
    }
    return out;
  }
  bool Saw(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
};

TestModel Model(Script script) {
  return TestModel{std::make_shared<const Script>(std::move(script)), {}, {}};
}

// A pipe standing in for the terminal's input.
struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    r = fds[0];
    w = fds[1];
  }
  ~Pipe() {
    ::close(r);
    if (w >= 0) {
      ::close(w);
    }
  }
  void Write(std::string_view bytes) const {
    // The bytes wait in the pipe's buffer, so a test can write its input before the program starts
    // to read.
    ASSERT_EQ(::write(w, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
};

Cmd Returning(std::string text) {
  // The text is captured by value because the command runs later, on another thread. It is
  // returned as a std::string, the type Describe looks for; a character pointer would come out as
  // "other".
  return [text](const Context&) -> Msg { return text; };
}

TEST(ProgramTest, InputBecomesMessagesInOrder) {
  Pipe in;
  in.Write("ab\x1b[A\x1b[200~x\x1b[31my\x1b[201~q");
  auto renderer = std::make_shared<NullRenderer>();
  ProgramOptions options;
  options.input_fd = in.r;
  options.renderer = renderer;
  options.window_size = {120, 40};
  Program program(Model({}), options);
  ASSERT_FALSE(program.Run());
  // The window size comes ahead of the input, and the colour sequence inside the paste is gone.
  const std::vector<std::string> want = {"size:120x40", "key:a", "key:b", "key:up", "paste:xy", "key:q"};
  EXPECT_EQ(program.Model().log, want);
  EXPECT_FALSE(renderer->Frames().empty());
}

TEST(ProgramTest, LoneEscapeArrivesAfterItsTimeout) {
  Pipe in;
  // The write end stays open and silent, so the ESC can only be settled by the quiet time, not by
  // more bytes or the end of input.
  in.Write("\x1b");
  Script script;
  script.update = [](const Msg& msg, const TestModel&) -> Cmd {
    return Describe(msg) == "key:esc" ? Quit() : Cmd{};
  };
  ProgramOptions options;
  options.input_fd = in.r;
  Program program(Model(script), options);
  ASSERT_FALSE(program.Run());
  EXPECT_EQ(program.Model().log, (std::vector<std::string>{"size:80x24", "key:esc"}));
}

TEST(ProgramTest, EachCommandPostsOneMessageAndBatchesDropAbsentCommands) {
  Script script;
  script.init = [] { return Batch(Returning("A"), Cmd{}, Returning("B"), Cmd{}); };
  script.update = [](const Msg&, const TestModel& m) -> Cmd {
    // The two commands may finish in either order, so the script waits for both messages, and the
    // test then counts them instead of comparing the log.
    return m.Saw("msg:A") && m.Saw("msg:B") ? Quit() : Cmd{};
  };
  Program program(Model(script));
  ASSERT_FALSE(program.Run());
  const auto& log = program.Model().log;
  EXPECT_EQ(std::count(log.begin(), log.end(), "msg:A"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "msg:B"), 1);
}

TEST(ProgramTest, BatchShapes) {
  // What Batch returns depends on the commands left once empty ones are dropped: none gives an
  // empty command, one gives that command itself, and two give a command that returns a BatchMsg
  // holding them.
  EXPECT_FALSE(Batch(Cmd{}, Cmd{}));
  EXPECT_FALSE(Batch(std::vector<Cmd>{}));
  const Cmd single = Batch(Cmd{}, Returning("only"));
  ASSERT_TRUE(single);
  const Msg msg = single(Context::Background());
  ASSERT_NE(std::any_cast<std::string>(&msg), nullptr) << "one remaining command is returned as it is";
  const Msg batch = Batch(Returning("a"), Returning("b"))(Context::Background());
  ASSERT_NE(std::any_cast<BatchMsg>(&batch), nullptr);
  EXPECT_EQ(std::any_cast<BatchMsg>(&batch)->cmds.size(), 2u);
}

TEST(ProgramTest, ModelChangesOnlyOnTheLoopThread) {
  // Shared ownership lets each copy of a command reach the same list and mutex; the mutex is
  // needed because the commands can run at the same time.
  auto command_threads = std::make_shared<std::vector<std::thread::id>>();
  auto mu = std::make_shared<std::mutex>();
  auto remember = [command_threads, mu](std::string text) -> Cmd {
    return [command_threads, mu, text](const Context&) -> Msg {
      std::lock_guard<std::mutex> lock(*mu);
      command_threads->push_back(std::this_thread::get_id());
      return text;
    };
  };
  Script script;
  script.init = [remember] { return Batch(remember("1"), remember("2"), remember("3")); };
  script.update = [](const Msg&, const TestModel& m) -> Cmd {
    return m.Saw("msg:1") && m.Saw("msg:2") && m.Saw("msg:3") ? Quit() : Cmd{};
  };
  Program program(Model(script));
  const std::thread::id runner = std::this_thread::get_id();
  ASSERT_FALSE(program.Run());
  for (const auto& id : program.Model().threads) {
    EXPECT_EQ(id, runner);
  }
  // Read without the lock: the program quits only after all three messages came in, and a command
  // adds its thread id before it returns its message.
  ASSERT_EQ(command_threads->size(), 3u);
  for (const auto& id : *command_threads) {
    EXPECT_NE(id, runner) << "commands run off the loop";
  }
}

TEST(ProgramTest, QuitCancelsCommandsAndWaitsABoundedTime) {
  // The flags are shared because stubborn is still asleep when Run stops waiting for it, so it may
  // set its flag after the test body has returned.
  auto cleaned_up = std::make_shared<std::atomic<bool>>(false);
  auto stubborn_done = std::make_shared<std::atomic<bool>>(false);
  const Cmd cooperative = [cleaned_up](const Context& ctx) -> Msg {
    // A true result means that cancellation cut the sleep short, long before the 30 seconds were
    // up.
    if (ctx.Sleep(std::chrono::seconds(30))) {
      std::this_thread::sleep_for(milliseconds(20));  // its own clean-up
      cleaned_up->store(true);
      return std::string("late");
    }
    return std::string("finished");
  };
  const Cmd stubborn = [stubborn_done](const Context&) -> Msg {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    stubborn_done->store(true);
    return std::string("stubborn");
  };
  Script script;
  script.init = [=] { return Batch(cooperative, stubborn, Returning("started")); };
  script.update = [](const Msg& msg, const TestModel&) -> Cmd {
    return Describe(msg) == "msg:started" ? Quit() : Cmd{};
  };
  ProgramOptions options;
  // Lies between the two commands: well above the 20 ms of clean-up and well below the 5 seconds
  // that stubborn sleeps.
  options.shutdown_timeout = milliseconds(500);
  Program program(Model(script), options);
  ASSERT_FALSE(program.Run());
  EXPECT_TRUE(cleaned_up->load()) << "quitting waits for cancelled commands to clean up";
  EXPECT_FALSE(stubborn_done->load()) << "but not longer than the shutdown timeout";
  EXPECT_FALSE(program.Model().Saw("msg:late")) << "messages after quitting are dropped";
}

TEST(ProgramTest, CancelledContextInterrupts) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  Script script;
  // The init-capture copies cancel because a C++17 lambda can't capture a structured binding by
  // name. The command then cancels the very context Run was given, which is all that ends this
  // program.
  script.init = [cancel = cancel] {
    return Cmd([cancel](const Context&) -> Msg {
      cancel();
      return {};
    });
  };
  Program program(Model(script));
  const Error err = program.Run(ctx);
  ASSERT_TRUE(err);
  // The cause must stay recognisable under the added "program interrupted" text, so a caller can
  // tell a cancellation from a failure.
  EXPECT_TRUE(IsCanceled(err));
  EXPECT_EQ(err.Message(), "program interrupted: context canceled");
}

// An exception from Update is thrown on the loop's thread and one from a command on another, where
// letting it escape would terminate the process. Both must come back as the Error of Run, the
// second marked "command failed".
TEST(ProgramTest, FailuresEndTheProgramWithAnError) {
  {
    Script script;
    script.init = [] { return Returning("boom"); };
    script.update = [](const Msg& msg, const TestModel&) -> Cmd {
      if (Describe(msg) == "msg:boom") {
        throw std::runtime_error("update exploded");
      }
      return {};
    };
    Program program(Model(script));
    const Error err = program.Run();
    EXPECT_EQ(err.Message(), "terminal program: update exploded");
  }
  {
    Script script;
    script.init = [] { return Cmd([](const Context&) -> Msg { throw std::runtime_error("no route"); }); };
    Program program(Model(script));
    const Error err = program.Run();
    EXPECT_EQ(err.Message(), "terminal program: command failed: no route");
  }
}

// Answers the background-colour query on the input from a thread of its own,
// followed by "q" so the program quits once the answer was read. A late
// answer waits until the program's deadline has passed: the program sets it
// before it writes the query, so `timeout` after the write is past it. The
// thread is joined before the input pipe closes.
class AnsweringRenderer : public NullRenderer {
 public:
  AnsweringRenderer(int input_w, std::string answer, bool late, milliseconds timeout)
      : input_w_(input_w), answer_(std::move(answer)), late_(late), timeout_(timeout) {}
  // Destroying a std::thread that is still joinable terminates the process, and the thread uses
  // this object's members.
  ~AnsweringRenderer() override { Join(); }
  AnsweringRenderer(const AnsweringRenderer&) = delete;
  AnsweringRenderer& operator=(const AnsweringRenderer&) = delete;

  Error Write(std::string_view raw) override {
    (void)NullRenderer::Write(raw);
    // One query starts the thread and later ones leave it alone: assigning to a joinable
    // std::thread would terminate the process.
    if (raw == "\x1b]11;?\x07" && !answerer_.joinable()) {
      const auto asked = std::chrono::steady_clock::now();
      answerer_ = std::thread([this, asked] {
        if (late_) {
          std::this_thread::sleep_until(asked + timeout_ + milliseconds(1));
        }
        // Answer and q go out in one write, so q is read right after the answer; an empty answer
        // leaves just the q.
        const std::string bytes = answer_ + "q";
        [[maybe_unused]] ssize_t n = ::write(input_w_, bytes.data(), bytes.size());
      });
    }
    return {};
  }
  void Join() {
    if (answerer_.joinable()) {
      answerer_.join();
    }
  }

 private:
  int input_w_;
  std::string answer_;
  bool late_;
  milliseconds timeout_;
  std::thread answerer_;
};

// The messages of a program that asks for the background colour and quits
// on the "q" that follows the answer.
std::vector<std::string> RunBackgroundQuery(const std::string& answer, bool late) {
  // Declared before the renderer and the program, so it is destroyed after them and the answering
  // thread has ended before the pipe closes.
  Pipe in;
  // A timely answer has all the time it needs, however loaded the machine.
  const milliseconds timeout = late ? milliseconds(20) : std::chrono::minutes(1);
  auto renderer = std::make_shared<AnsweringRenderer>(in.w, answer, late, timeout);
  Script script;
  script.init = [] { return RequestBackgroundColor(); };
  ProgramOptions options;
  options.input_fd = in.r;
  options.renderer = renderer;
  options.background_timeout = timeout;
  Program program(Model(script), options);
  // Bounded, so a program that never asks fails instead of waiting forever.
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), std::chrono::seconds(30));
  EXPECT_FALSE(program.Run(ctx));
  cancel();
  renderer->Join();
  // Exactly one query was written, and nothing else went through Write.
  EXPECT_EQ(renderer->Writes(), std::vector<std::string>{"\x1b]11;?\x07"});
  return program.Model().log;
}

TEST(ProgramTest, BackgroundColourAnswer) {
  const std::string dark = "\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\";
  const std::string light = "\x1b]11;rgb:ffff/ffff/ffff\x07";
  struct Case {
    const char* name;
    std::string answer;
    bool late;
    std::vector<std::string> want;
  };
  // In the late cases the wait is 20 ms and the q is written at least 21 ms after the query, so a
  // message produced by the timeout would have been logged ahead of key:q.
  const Case cases[] = {
      {"dark", dark, false, {"size:80x24", "bg:dark", "key:q"}},
      {"light", light, false, {"size:80x24", "bg:light", "key:q"}},
      {"no answer: no message, not even once the wait is over", "", true, {"size:80x24", "key:q"}},
      {"an answer after the timeout is dropped", light, true, {"size:80x24", "key:q"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunBackgroundQuery(c.answer, c.late), c.want) << c.name;
  }
}

TEST(ProgramTest, UnaskedColourReportIsDropped) {
  Pipe in;
  // The model has not requested the colour, so the report isn't passed on; the q behind it shows
  // that reading went past it.
  in.Write("\x1b]11;rgb:ffff/ffff/ffff\x07q");
  ProgramOptions options;
  options.input_fd = in.r;
  Program program(Model({}), options);
  ASSERT_FALSE(program.Run());
  EXPECT_EQ(program.Model().log, (std::vector<std::string>{"size:80x24", "key:q"}));
}

// Tells the test when it saw the first resize.
class ResizeSignallingRenderer : public NullRenderer {
 public:
  Error Resize(WindowSize size) override {
    // The base class handles the resize before the promise is set, so the waiting thread goes on
    // only once that is done.
    const Error err = NullRenderer::Resize(size);
    // A second set_value on a promise throws, so exchange lets only the first resize through.
    if (!signalled_.exchange(true)) {
      resized.set_value();
    }
    return err;
  }
  std::promise<void> resized;

 private:
  std::atomic<bool> signalled_{false};
};

TEST(ProgramTest, ResizeAndSend) {
  Pipe resize;
  // The byte only signals that the size changed; the new size comes from query_size. It is written
  // before Run, so the resize is pending from the start.
  resize.Write("\x01");
  auto renderer = std::make_shared<ResizeSignallingRenderer>();
  Script script;
  script.update = [](const Msg& msg, const TestModel&) -> Cmd {
    return Describe(msg) == "msg:bye" ? Quit() : Cmd{};
  };
  ProgramOptions options;
  options.renderer = renderer;
  options.resize_fd = resize.r;
  options.query_size = [] { return WindowSize{100, 40}; };
  Program program(Model(script), options);
  // Sent once the renderer has the new size, so the resize is handled first.
  std::thread sender([&] {
    // Bounded: without a resize the log comparison below fails instead.
    renderer->resized.get_future().wait_for(std::chrono::seconds(30));
    program.Send(std::string("bye"));
  });
  ASSERT_FALSE(program.Run());
  // The thread uses program and renderer by reference, so it has to end before they are destroyed.
  sender.join();
  EXPECT_EQ(program.Model().log, (std::vector<std::string>{"size:80x24", "size:100x40", "msg:bye"}));
  ASSERT_EQ(renderer->Resizes().size(), 1u);
  EXPECT_EQ(renderer->Resizes()[0].width, 100);
  program.Send(std::string("after the end"));  // dropped, harmless
}

TEST(ProgramTest, DrawsOnlyChangedViews) {
  Pipe in;
  in.Write("\x1b[I\x1b[Oq");  // focus reports change nothing
  auto renderer = std::make_shared<NullRenderer>();
  Script script;
  ProgramOptions options;
  options.input_fd = in.r;
  options.renderer = renderer;
  Program program(Model(script), options);
  ASSERT_FALSE(program.Run());
  const auto frames = renderer->Frames();
  ASSERT_FALSE(frames.empty());
  // The first frame already shows the window size message; no empty view is drawn before it.
  EXPECT_EQ(frames.front(), "size:80x24\n");
  // The view grows with each message, so two equal neighbours would mean a redraw without a
  // change.
  for (std::size_t i = 1; i < frames.size(); ++i) {
    EXPECT_NE(frames[i], frames[i - 1]);
  }
}

}  // namespace
}  // namespace tessary::term
