/*
 * Measures the terminal text layer: display width, wrapping and drawing. Inputs are built before
 * each timed loop, so their construction is not counted, and results pass through DoNotOptimize or
 * go to a renderer so that the work is not compiled away. Width runs report bytes and wrap runs
 * report lines, which gives throughput beside the time. The two drawing runs share one kind of
 * frame and differ in what happens between draws.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "term/renderer.h"
#include "term/style.h"
#include "term/truncate.h"
#include "term/width.h"
#include "term/wrap.h"
#include "term/wrap_chinese.h"

namespace tessary::term {
namespace {

// A line like the UI draws: English, Chinese, Japanese, an emoji and styling.
std::string MixedLine(int i) {
  // Three emoji joined by two zero-width joiners: five code points that a terminal with support
  // for them draws as one picture, so width cannot be counted per code point.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  return "\x1b[38;2;160;175;186mns/team-" + std::to_string(i) + "\x1b[0m ServiceAccount 服务账号 alice " +
         "已有 3 个授权 · 日本語のテキスト " + family + " e\u0301 ✓ done";
}

void BM_StringWidthMixed(benchmark::State& state) {
  std::string text;
  // Whole lines are added until 10,000 bytes are reached, so the text ends slightly above that;
  // the byte rate below therefore uses text.size().
  for (int i = 0; text.size() < 10000; ++i) {
    text += MixedLine(i);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(StringWidth(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StringWidthMixed);

void BM_StringWidthAscii(benchmark::State& state) {
  const std::string text(10000, 'x');
  for (auto _ : state) {
    benchmark::DoNotOptimize(StringWidth(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StringWidthAscii);

std::string Body(int lines, bool chinese) {
  std::string body;
  for (int i = 0; i < lines; ++i) {
    if (chinese) {
      body += "集群 prod-東京 中的服务账号 alice-" + std::to_string(i) +
              " 已有三个授权，将在二十四小时后过期，请及时续期。\n";
    } else {
      body += "RoleBinding tessary-" + std::to_string(i) +
              " grants the ClusterRole view to the ServiceAccount alice in namespace team-a until expiry.\n";
    }
  }
  return body;
}

void BM_Wrap10000Lines(benchmark::State& state) {
  const std::string body = Body(10000, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Wrap(body, 60));
  }
  // One item is one input line, so the reported rate reads as lines per second.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Wrap10000Lines)->Unit(benchmark::kMillisecond);

void BM_WrapChinese10000Lines(benchmark::State& state) {
  const std::string body = Body(10000, true);
  for (auto _ : state) {
    // Wrap takes the output of WrapChinese, and both passes are inside the timed expression.
    benchmark::DoNotOptimize(Wrap(WrapChinese(body, 40), 40));
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_WrapChinese10000Lines)->Unit(benchmark::kMillisecond);

std::string Frame(int width, int height, int variant) {
  const Style muted = Style().Foreground("#A0AFBA");
  std::string frame;
  for (int row = 0; row < height; ++row) {
    std::string line = muted.Render("row " + std::to_string(row)) + " 状态 ";
    // Only the middle row depends on variant: at height 60, row 30 reads "spinner 0" or "spinner
    // 1" and the other 59 rows are identical.
    line += (row == height / 2) ? "spinner " + std::to_string(variant) : "steady";
    // Adding width dots to text that already takes up columns makes the line too long at any
    // width, so Truncate has to cut each row.
    line += std::string(static_cast<std::size_t>(width), '.');
    frame += Truncate(line, width, "") + "\n";
  }
  return frame;
}

void BM_DiffRender200x60(benchmark::State& state) {
  // Writing to /dev/null keeps a real terminal's drawing speed out of the time.
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  AnsiRenderer renderer(fd, ColorProfile::kTrueColor, {200, 60});
  const std::string a = Frame(200, 60, 0);
  const std::string b = Frame(200, 60, 1);
  (void)renderer.Render(a);
  bool flip = false;
  for (auto _ : state) {
    // Flipping before drawing makes the first timed frame b, which differs from the a drawn ahead
    // of the loop; after that each frame differs from the one before it.
    flip = !flip;
    (void)renderer.Render(flip ? b : a);
  }
  ::close(fd);
}
BENCHMARK(BM_DiffRender200x60);

void BM_FullRender200x60(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // The profile is 256 colours here and true colour in the diff run, so the two results differ in
  // more than the Resize calls.
  AnsiRenderer renderer(fd, ColorProfile::kAnsi256, {200, 60});
  const std::string a = Frame(200, 60, 0);
  for (auto _ : state) {
    (void)renderer.Resize({200, 60});
    (void)renderer.Render(a);
  }
  ::close(fd);
}
BENCHMARK(BM_FullRender200x60);

}  // namespace
}  // namespace tessary::term

BENCHMARK_MAIN();
