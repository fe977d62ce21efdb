/*
 * Parses a label selector and tests label sets against it. Lex turns the text into tokens, and
 * Parse walks them with one index, building and checking one requirement per round and returning
 * the first error it meets. Matches then evaluates the stored requirements, all of which must
 * hold. Parse has already made sure that a greater-than or less-than requirement carries exactly
 * one integer value, and Matches relies on that.
 */
#include "testcluster/label_selector.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/format.h"
#include "testcluster/names.h"

namespace tessary::testcluster {
namespace {

// Splits the selector text into tokens: identifiers, operators and punctuation.
struct Token {
  // kEnd closes every token list, so the parser can look at the current token without a bounds
  // check, as it steps only past tokens of other kinds.
  enum class Kind { kIdent, kOp, kOpen, kClose, kComma, kEnd } kind;
  std::string text;
};

bool IsSpecial(char c) {
  return c == ',' || c == '(' || c == ')' || c == '=' || c == '!' || c == '<' || c == '>';
}

// Spaces separate tokens and are dropped, so "a = b" and "a=b" lex alike. Nothing fails here: text
// that makes no sense still becomes tokens, and Parse rejects it.
std::vector<Token> Lex(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == ',') {
      out.push_back({Token::Kind::kComma, ","});
      ++i;
    } else if (c == '(') {
      out.push_back({Token::Kind::kOpen, "("});
      ++i;
    } else if (c == ')') {
      out.push_back({Token::Kind::kClose, ")"});
      ++i;
    } else if (c == '=' || c == '!' || c == '<' || c == '>') {
      std::string op(1, c);
      // Only "==" and "!=" are joined into one token; "<=" becomes "<" followed by "=".
      if ((c == '=' || c == '!') && i + 1 < s.size() && s[i + 1] == '=') {
        op += '=';
      }
      out.push_back({Token::Kind::kOp, op});
      i += op.size();
    } else {
      // An identifier runs to the next space or special character, whatever else it holds;
      // CheckKey and CheckValue judge its characters later. The words in and notin are plain
      // identifiers too, so only their place after a key makes them operators, and "a=in" has the
      // value in.
      std::size_t j = i;
      while (j < s.size() && !IsSpecial(s[j]) && !std::isspace(static_cast<unsigned char>(s[j]))) {
        ++j;
      }
      out.push_back({Token::Kind::kIdent, std::string(s.substr(i, j - i))});
      i = j;
    }
  }
  out.push_back({Token::Kind::kEnd, ""});
  return out;
}

// A requirement that cannot be read is reported with its own prefix; the
// syntax between requirements is not.
Error ParseError(std::string_view message) {
  return Error::New(Sprintf("unable to parse requirement: %s", message), ErrorKind::kInvalid);
}
Error SyntaxError(std::string message) { return Error::New(std::move(message), ErrorKind::kInvalid); }

Error CheckKey(const std::string& key) {
  const auto errs = CheckQualifiedName(key);
  if (!errs.empty()) {
    // Only the first problem found with the key is reported.
    return ParseError(Sprintf("key: Invalid value: %q: %s", key, errs.front()));
  }
  return {};
}

Error CheckValue(const std::string& value, std::size_t index) {
  const auto errs = CheckLabelValue(value);
  if (!errs.empty()) {
    return ParseError(Sprintf("values[%d]: Invalid value: %q: %s", index, value, errs.front()));
  }
  return {};
}

// Succeeds only if the whole text is one number in range: "12" passes, while "", "12x" and a value
// too large for long long fail.
bool ParseInt(const std::string& s, long long* out) {
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

Expected<LabelSelector> LabelSelector::Parse(std::string_view text) {
  LabelSelector sel;
  const std::vector<Token> toks = Lex(text);
  std::size_t i = 0;
  // Text of nothing but spaces also ends up here and selects everything.
  if (toks[0].kind == Token::Kind::kEnd) {
    return sel;
  }
  while (true) {
    Requirement req;
    if (toks[i].kind == Token::Kind::kOp && toks[i].text == "!") {
      ++i;
      if (toks[i].kind != Token::Kind::kIdent) {
        return ParseError(Sprintf("found '%s', expected: identifier", toks[i].text));
      }
      req.key = toks[i++].text;
      req.op = Op::kNotExists;
    } else if (toks[i].kind == Token::Kind::kIdent) {
      req.key = toks[i++].text;
      const Token& t = toks[i];
      // A key directly followed by a comma or the end asks only that the label exists; the comma
      // is left for the end of the round.
      if (t.kind == Token::Kind::kComma || t.kind == Token::Kind::kEnd) {
        req.op = Op::kExists;
      } else if (t.kind == Token::Kind::kOp) {
        if (t.text == "=" || t.text == "==") {
          req.op = Op::kEquals;
        } else if (t.text == "!=") {
          req.op = Op::kNotEquals;
        } else if (t.text == ">") {
          req.op = Op::kGreaterThan;
        } else if (t.text == "<") {
          req.op = Op::kLessThan;
        } else {
          // The operator left over here is a lone "!", as in "a!b".
          return ParseError(Sprintf("found '%s', expected: in, notin, =, ==, !=, gt, lt", t.text));
        }
        ++i;
        // A missing value after = or != is the empty value.
        std::string value;
        if (toks[i].kind == Token::Kind::kIdent) {
          value = toks[i++].text;
        }
        req.values.push_back(value);
      } else if (t.kind == Token::Kind::kIdent && (t.text == "in" || t.text == "notin")) {
        req.op = t.text == "in" ? Op::kIn : Op::kNotIn;
        ++i;
        if (toks[i].kind != Token::Kind::kOpen) {
          return ParseError(Sprintf("found '%s', expected: '('", toks[i].text));
        }
        ++i;
        if (toks[i].kind == Token::Kind::kClose) {
          return ParseError("for 'in', 'notin' operators, values set can't be empty");
        }
        // Each round reads one value and then a comma or the closing parenthesis. A comma returns
        // to the top, so "(a,)" gives a and the empty value, and "(,b)" gives the empty value and
        // b.
        while (true) {
          if (toks[i].kind == Token::Kind::kIdent) {
            req.values.push_back(toks[i++].text);
          } else if (toks[i].kind == Token::Kind::kComma || toks[i].kind == Token::Kind::kClose) {
            // An empty element between commas is the empty value.
            req.values.emplace_back();
          } else {
            return ParseError(Sprintf("found '%s', expected: ',', ')' or identifier", toks[i].text));
          }
          if (toks[i].kind == Token::Kind::kComma) {
            ++i;
            continue;
          }
          if (toks[i].kind == Token::Kind::kClose) {
            ++i;
            break;
          }
          return ParseError(Sprintf("found '%s', expected: ',' or ')'", toks[i].text));
        }
      } else {
        return ParseError(Sprintf("found '%s', expected: in, notin, =, ==, !=, gt, lt", t.text));
      }
    } else {
      // A trailing comma, as in "a,", also lands here, because the end token is no identifier; i
      // is then above 0, which selects the second message.
      return i == 0 ? SyntaxError(
                          Sprintf("found '%s', expected: !, identifier, or 'end of string'", toks[i].text))
                    : SyntaxError(Sprintf("found '%s', expected: identifier after ','", toks[i].text));
    }

    if (Error e = CheckKey(req.key)) {
      return e;
    }
    if (req.op == Op::kGreaterThan || req.op == Op::kLessThan) {
      long long n = 0;
      // values[0] exists because the operator branch adds exactly one value, which is empty for
      // "key>" and so fails to parse.
      if (!ParseInt(req.values[0], &n)) {
        return ParseError(
            Sprintf("values[0]: Invalid value: %q: for 'Gt', 'Lt' operators, the value must be an "
                    "integer",
                    req.values[0]));
      }
    } else {
      // The exists and not-exists forms have no values and pass through this loop untouched.
      for (std::size_t v = 0; v < req.values.size(); ++v) {
        if (Error e = CheckValue(req.values[v], v)) {
          return e;
        }
      }
    }
    sel.requirements_.push_back(std::move(req));

    if (toks[i].kind == Token::Kind::kEnd) {
      break;
    }
    if (toks[i].kind != Token::Kind::kComma) {
      return SyntaxError(Sprintf("found '%s', expected: ',' or 'end of string'", toks[i].text));
    }
    ++i;
  }
  return sel;
}

bool LabelSelector::Matches(const nlohmann::json& labels) const {
  for (const auto& r : requirements_) {
    // A label whose value is not a string counts as missing. The contains test has to come first,
    // since reading an absent key from a const object is undefined.
    const bool has = labels.is_object() && labels.contains(r.key) && labels[r.key].is_string();
    const std::string value = has ? labels[r.key].get<std::string>() : std::string();
    bool ok = false;
    switch (r.op) {
      case Op::kExists:
        ok = has;
        break;
      case Op::kNotExists:
        ok = !has;
        break;
      // Equality is the same test as in, with a list of one value.
      case Op::kEquals:
      case Op::kIn:
        ok = has && std::find(r.values.begin(), r.values.end(), value) != r.values.end();
        break;
      // A missing label satisfies both negative forms: "env!=prod" selects an object without env.
      case Op::kNotEquals:
      case Op::kNotIn:
        ok = !has || std::find(r.values.begin(), r.values.end(), value) == r.values.end();
        break;
      case Op::kGreaterThan:
      case Op::kLessThan: {
        // Compared as numbers, so 10 is greater than 9, which a text comparison would deny. A
        // missing or non-integer label fails the requirement in both directions.
        long long have = 0;
        long long want = 0;
        ok = has && ParseInt(value, &have) && ParseInt(r.values[0], &want) &&
             (r.op == Op::kGreaterThan ? have > want : have < want);
        break;
      }
    }
    if (!ok) {
      return false;
    }
  }
  return true;
}

}  // namespace tessary::testcluster
