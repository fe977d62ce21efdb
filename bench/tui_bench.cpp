/*
 * Measures the interactive UI at 200 by 60, first as a model whose view is built directly, then as
 * a whole program running on its own thread. The running cases replace the terminal with a
 * renderer object that the benchmark also holds, so it can read from it what was drawn. Each of
 * them ends by sending a quit message and joining the thread. Start-up is timed by hand, while the
 * idle case reports its findings as counters.
 */
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "term/program.h"
#include "term/renderer.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

using Clock = std::chrono::steady_clock;

// Update returns the new model as the first part of its result; the second part is dropped, so
// nothing it may ask for is run here.
Model Sized(int width, int height) {
  Model m = NewWithLocale("/nonexistent/kubeconfig", "en");
  return m.Update(term::WindowSize{width, height}).first;
}

// A frame of the home screen at 200 × 60.
void BM_ViewHome(benchmark::State& state) {
  const Model m = Sized(200, 60);
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.View());
  }
}
BENCHMARK(BM_ViewHome)->Unit(benchmark::kMicrosecond);

// A frame whose body has 10,000 lines (a long result), scrolled to the middle.
void BM_ViewLongBody(benchmark::State& state) {
  Model m = Sized(200, 60);
  // The fields are set directly, which reaches the result screen without going through any
  // operation.
  m.screen = Screen::kResult;
  std::string message;
  for (int i = 0; i < 10000; ++i) {
    message +=
        "line " + std::to_string(i) + ": RoleBinding team-" + std::to_string(i) + " 已创建 · created\n";
  }
  m.message = message;
  m.scroll = 5000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.View());
  }
}
BENCHMARK(BM_ViewLongBody)->Unit(benchmark::kMillisecond);

// The clock counts CPU time of all threads in the process, so the UI loop's work shows up although
// the caller is another thread. For example, 1 s and 500,000,000 ns give 1.5.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Records when the first frame is drawn.
class FirstFrame : public term::NullRenderer {
 public:
  Error Render(std::string_view frame) override {
    // exchange returns the previous value, so only the first call enters the branch and later
    // frames leave the recorded time alone.
    if (!drawn.exchange(true)) {
      at = Clock::now();
    }
    return NullRenderer::Render(frame);
  }
  std::atomic<bool> drawn{false};
  Clock::time_point at;
};

term::ProgramOptions Options(std::shared_ptr<term::Renderer> renderer) {
  term::ProgramOptions options;
  options.window_size = {200, 60};
  options.renderer = std::move(renderer);
  return options;
}

// Time from starting the program to its first frame on screen.
void BM_StartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto renderer = std::make_shared<FirstFrame>();
    term::Program<Model> program(NewWithLocale("/nonexistent/kubeconfig", "en"), Options(renderer));
    // The clock starts after the model and program are built, so their construction is left out,
    // while creating the thread is included.
    const Clock::time_point start = Clock::now();
    std::thread loop([&] { (void)program.Run(); });
    while (!renderer->drawn.load()) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    state.SetIterationTime(std::chrono::duration<double>(renderer->at - start).count());
    program.Send(term::QuitMsg{});
    // The thread uses program by reference, so it must end before program is destroyed; destroying
    // an unjoined std::thread would also terminate the process.
    loop.join();
  }
}
// With manual time, only the value given to SetIterationTime counts, so quitting and joining are
// not measured.
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// CPU the running UI uses while nobody types: it must wait, not spin.
void BM_IdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    auto renderer = std::make_shared<term::NullRenderer>();
    term::Program<Model> program(NewWithLocale("/nonexistent/kubeconfig", "en"), Options(renderer));
    std::thread loop([&] { (void)program.Run(); });
    // Let start-up (background colour query, operator load) settle first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu0 = ProcessCpuSeconds();
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    // 0.02 s of CPU over 2 s of wall time gives 1 percent; several busy threads can push it above
    // 100.
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    // No starting value is subtracted, unlike for the CPU time, so frames from start-up are not
    // excluded.
    state.counters["frames"] = static_cast<double>(renderer->Frames().size());
    program.Send(term::QuitMsg{});
    loop.join();
  }
}
// One iteration already sleeps for 2.5 s, and a further one would overwrite the counters.
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tessary::tui

// This expands to main, so the two benchmark sources cannot be linked into one program.
BENCHMARK_MAIN();
