#include "monitor/YamlSubset.h"

#include <cstdint>
#include <sstream>

#include "monitor/Utf8Text.h"

namespace monitor {

namespace {

// Thrown by the line reader with the reason; ParseYamlSubset adds the line number.
struct Refused {
  std::string what;
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string TrimRight(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

std::uint32_t HexDigits(const std::string& text, std::size_t at, int count) {
  if (at + static_cast<std::size_t>(count) > text.size()) throw Refused{"a short escape"};
  std::uint32_t value = 0;
  for (int k = 0; k < count; ++k) {
    const char c = text[at + static_cast<std::size_t>(k)];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) throw Refused{"not a hexadecimal escape"};
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// One escape of a double-quoted scalar at text[*at] (after the backslash).
void Unescape(const std::string& text, std::size_t* at, std::string* out) {
  const char c = text[*at];
  ++*at;
  const struct {
    char escape;
    char value;
  } simple[] = {{'\\', '\\'}, {'"', '"'},  {'/', '/'},  {'n', '\n'}, {'t', '\t'},
                {'r', '\r'},  {'0', '\0'}, {'a', '\a'}, {'b', '\b'}, {'e', '\x1b'},
                {'f', '\f'},  {'v', '\v'}, {' ', ' '}};
  for (const auto& s : simple) {
    if (c == s.escape) {
      *out += s.value;
      return;
    }
  }
  const int digits = c == 'x' ? 2 : c == 'u' ? 4 : c == 'U' ? 8 : 0;
  if (digits == 0) throw Refused{std::string("unknown escape \\") + c + " in a quoted scalar"};
  if (!AppendUtf8(HexDigits(text, *at, digits), out)) throw Refused{"an escape names no character"};
  *at += static_cast<std::size_t>(digits);
}

// A quoted scalar starting at text[*at]; *at ends past its closing quote.
std::string Quoted(const std::string& text, std::size_t* at) {
  const char quote = text[*at];
  std::string value;
  for (std::size_t k = *at + 1; k < text.size(); ++k) {
    const char c = text[k];
    if (c == quote && quote == '\'' && k + 1 < text.size() && text[k + 1] == '\'') {
      value += '\'';
      ++k;
    } else if (c == quote) {
      *at = k + 1;
      return value;
    } else if (c == '\\' && quote == '"') {
      if (k + 1 >= text.size()) break;
      std::size_t next = k + 1;
      Unescape(text, &next, &value);
      k = next - 1;
    } else {
      value += c;
    }
  }
  throw Refused{"a quoted scalar that does not end on its line"};
}

// What may follow a value on its line: white space, then a comment or nothing.
void ExpectEnd(const std::string& text, std::size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at < text.size() && text[at] != '#') {
    throw Refused{"more after a quoted scalar: " + text.substr(at)};
  }
}

// A plain scalar from `at` to its comment (a '#' after white space) or the end of the line.
std::string Plain(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && !(text[end] == '#' && end > at && IsSpace(text[end - 1]))) ++end;
  return TrimRight(text.substr(at, end - at));
}

// Whether a plain scalar may not begin as `text` does: with an indicator of a construct this
// reader does not take ('-', '?' and ':' only when white space or nothing follows them).
bool StartsIndicator(const std::string& text) {
  static const char kAlways[] = "[]{}&*!|>%@`,#'\"";
  const char c = text[0];
  for (const char* i = kAlways; *i != '\0'; ++i) {
    if (c == *i) return true;
  }
  const bool alone = text.size() == 1 || IsSpace(text[1]);
  return (c == '-' || c == '?' || c == ':') && alone;
}

// The key of a "KEY: VALUE" line and where its value starts.
std::string Key(const std::string& content, std::size_t* valueAt) {
  std::size_t at = 0;
  std::string key;
  if (content[0] == '"' || content[0] == '\'') {
    key = Quoted(content, &at);
  } else {
    if (StartsIndicator(content)) {
      throw Refused{"a key may not begin with " + content.substr(0, 1) + "; quote it"};
    }
    while (at < content.size() &&
           !(content[at] == ':' && (at + 1 == content.size() || IsSpace(content[at + 1]))) &&
           !(content[at] == '#' && at > 0 && IsSpace(content[at - 1]))) {
      ++at;
    }
    key = TrimRight(content.substr(0, at));
  }
  if (at >= content.size() || content[at] != ':') throw Refused{"expected KEY: VALUE"};
  if (at + 1 < content.size() && !IsSpace(content[at + 1])) throw Refused{"expected KEY: VALUE"};
  *valueAt = at + 1;
  return key;
}

// The value of a key, from `at` in the line's content; kNull when the line ends.
YamlNode Value(const std::string& content, std::size_t at, int line) {
  YamlNode node;
  node.line = line;
  while (at < content.size() && IsSpace(content[at])) ++at;
  if (at >= content.size() || content[at] == '#') return node;
  if (content[at] == '"' || content[at] == '\'') {
    node.scalar = Quoted(content, &at);
    ExpectEnd(content, at);
    node.kind = YamlNode::kScalar;
    return node;
  }
  const std::string plain = Plain(content, at);
  if (plain == "{}") {
    node.kind = YamlNode::kMap;
    return node;
  }
  if (plain == "~" || plain == "null" || plain == "Null" || plain == "NULL") return node;
  if (StartsIndicator(plain)) {
    throw Refused{
        "lists, flow collections, anchors, tags and block scalars are not read here; "
        "quote the value: " +
        plain};
  }
  if (plain.find(": ") != std::string::npos) throw Refused{"a ': ' inside a value; quote it"};
  node.kind = YamlNode::kScalar;
  node.scalar = plain;
  return node;
}

struct Level {
  int indent;
  YamlNode* map;
};

class Reader {
 public:
  explicit Reader(YamlNode* root) : root(root) {
    root->kind = YamlNode::kMap;
    root->line = 1;
  }

  void Line(std::string text, int number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::size_t indent = 0;
    while (indent < text.size() && text[indent] == ' ') ++indent;
    const std::string content = TrimRight(text.substr(indent));
    if (content.empty() || content[0] == '#') return;
    if (indent < text.size() && text[indent] == '\t') {
      throw Refused{"a tab in the indentation (indent with spaces)"};
    }
    if (content == "---" && !seenContent) {
      seenContent = true;
      return;
    }
    if (content == "---" || content == "...") throw Refused{"one document only"};
    if (content == "-" || content.rfind("- ", 0) == 0) {
      throw Refused{"a list: no key of this file takes one"};
    }
    seenContent = true;
    Place(static_cast<int>(indent));
    std::size_t valueAt = 0;
    const std::string key = Key(content, &valueAt);
    YamlNode* map = levels.back().map;
    for (const auto& [known, node] : map->entries) {
      if (known == key) {
        throw Refused{key + " given twice (first on line " + std::to_string(node.line) + ")"};
      }
    }
    map->entries.push_back({key, Value(content, valueAt, number)});
    // A key with nothing after it opens a mapping, if more-indented lines follow.
    open = Plain(content, valueAt).empty() ? &map->entries.back().value : nullptr;
    openIndent = static_cast<int>(indent);
  }

 private:
  // Finds the mapping a line of this indent belongs to.
  void Place(int indent) {
    if (levels.empty()) {
      levels.push_back({indent, root});
      return;
    }
    if (open != nullptr && indent > openIndent) {
      open->kind = YamlNode::kMap;
      levels.push_back({indent, open});
      open = nullptr;
      return;
    }
    open = nullptr;
    while (levels.size() > 1 && levels.back().indent > indent) levels.pop_back();
    if (levels.back().indent != indent) {
      throw Refused{"the indentation does not line up with the keys above"};
    }
  }

  YamlNode* root;
  std::vector<Level> levels;
  YamlNode* open = nullptr;  // the last key without a value: a mapping if more-indented follows
  int openIndent = 0;
  bool seenContent = false;
};

}  // namespace

bool ParseYamlSubset(const std::string& text, YamlNode* root, std::string* error) {
  YamlNode parsed;
  Reader reader(&parsed);
  std::istringstream lines(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  std::string line;
  int number = 1;
  try {
    for (; std::getline(lines, line); ++number) reader.Line(line, number);
  } catch (const Refused& refused) {
    *error = "line " + std::to_string(number) + ": " + refused.what;
    return false;
  }
  *root = std::move(parsed);
  return true;
}

}
