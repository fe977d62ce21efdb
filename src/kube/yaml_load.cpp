#include "kube/yaml_load.h"

#include <string>
#include <vector>

#include "core/format.h"
#include "kube/file_util.h"

namespace tessary::kube {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Walks the text line by line, keeping what spans lines: an open quoted
// scalar, the flow brackets, a block scalar's body and the indentation stack.
class BoundsScanner {
 public:
  Error Scan(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) {
        end = text.size();
      }
      ++line_;
      if (Error err = Line(text.substr(start, end - start))) {
        return err;
      }
      start = end + 1;
    }
    return {};
  }

 private:
  Error Line(std::string_view line) {
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') {
      ++indent;
    }
    std::size_t i = indent;
    while (i < line.size() && IsBlank(line[i])) {
      ++i;
    }
    const bool blank = i == line.size() || (quote_ == 0 && line[i] == '#');
    if (block_scalar_) {
      if (blank || indent > block_parent_) {
        return {};
      }
      block_scalar_ = false;
    }
    if (blank && quote_ == 0) {
      return {};
    }
    if (quote_ == 0 && flow_ == 0) {
      // Block structure: each deeper indentation and each sequence marker on
      // the line opens a level.
      while (!levels_.empty() && levels_.back() > indent) {
        levels_.pop_back();
      }
      if (levels_.empty() || levels_.back() < indent) {
        levels_.push_back(indent);
      }
      while (i < line.size() && (line[i] == '-' || line[i] == '?') &&
             (i + 1 == line.size() || IsBlank(line[i + 1]))) {
        ++i;
        while (i < line.size() && IsBlank(line[i])) {
          ++i;
        }
        levels_.push_back(i);
        if (Error err = Entry()) {
          return err;
        }
      }
      if (Error err = Depth(i)) {
        return err;
      }
    }
    if (Error err = Entry()) {
      return err;
    }
    return Rest(line, i, indent);
  }

  // The rest of a line from `i`: quotes, comments, flow brackets and commas,
  // mapping separators and a block scalar indicator at its end.
  Error Rest(std::string_view line, std::size_t i, std::size_t indent) {
    for (; i < line.size(); ++i) {
      const char c = line[i];
      const bool token_start = i == 0 || IsBlank(line[i - 1]) || line[i - 1] == '[' || line[i - 1] == '{' ||
                               line[i - 1] == ',' || line[i - 1] == ':';
      if (quote_ == '"') {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          quote_ = 0;
        }
        continue;
      }
      if (quote_ == '\'') {
        if (c == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
          ++i;
        } else if (c == '\'') {
          quote_ = 0;
        }
        continue;
      }
      if (IsBlank(c)) {
        continue;
      }
      if (c == '#' && (i == 0 || IsBlank(line[i - 1]))) {
        break;
      }
      if ((c == '"' || c == '\'') && token_start) {
        quote_ = c;
      } else if ((c == '[' || c == '{') && (flow_ > 0 || token_start)) {
        ++flow_;
        if (Error err = Entry()) {
          return err;
        }
        if (Error err = Depth(i)) {
          return err;
        }
      } else if ((c == ']' || c == '}') && flow_ > 0) {
        --flow_;
      } else if (c == ',' && flow_ > 0) {
        if (Error err = Entry()) {
          return err;
        }
      } else if (c == ':' && (i + 1 == line.size() || IsBlank(line[i + 1]) || flow_ > 0)) {
        if (Error err = Entry()) {
          return err;
        }
      }
      if ((c == '|' || c == '>') && token_start && flow_ == 0) {
        indicator_ = true;
      } else if (!(indicator_ && (c == '-' || c == '+' || (c >= '1' && c <= '9')))) {
        indicator_ = false;
      }
    }
    if (quote_ == 0 && flow_ == 0 && indicator_) {
      block_scalar_ = true;
      block_parent_ = indent;
    }
    indicator_ = false;
    return {};
  }

  Error Entry() {
    if (++entries_ > kMaxYamlEntries) {
      return Errorf("the document is too large (more than %d entries)", kMaxYamlEntries);
    }
    return {};
  }

  // The nesting where the line reaches byte `at`, counted as YamlToJson
  // does: the top-level collection is level 0.
  Error Depth(std::size_t at) const {
    if (levels_.size() + flow_ > static_cast<std::size_t>(kMaxYamlDepth) + 1) {
      return Errorf("line %d, column %d: the document is nested too deeply", line_, at + 1);
    }
    return {};
  }

  std::size_t line_ = 0;
  std::size_t entries_ = 0;
  std::vector<std::size_t> levels_;  // indentation of the open block levels
  std::size_t flow_ = 0;             // open flow brackets
  char quote_ = 0;                   // the quote of an open quoted scalar
  bool indicator_ = false;           // the line so far ends in a block scalar indicator
  bool block_scalar_ = false;        // inside a block scalar's body
  std::size_t block_parent_ = 0;     // indentation of the line that opened it
};

}  // namespace

Error CheckYamlBounds(std::string_view text) {
  if (text.size() > kMaxYamlBytes) {
    return Errorf("the document is too large (%d bytes, more than %s)", text.size(), SizeText(kMaxYamlBytes));
  }
  BoundsScanner scanner;
  return scanner.Scan(text);
}

Expected<YAML::Node> LoadBoundedYaml(std::string_view text) {
  if (Error err = CheckYamlBounds(text)) {
    return err;
  }
  return YAML::Load(std::string(text));
}

}  // namespace tessary::kube
