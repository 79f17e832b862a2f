// The web configuration's YAML: whatever the bytes, the reader either refuses them at a line
// of the text or gives a tree that, written back in the subset's own quoted form, reads
// again as the same tree; the configuration on top of it never fails otherwise.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "monitor/WebConfig.h"
#include "monitor/YamlSubset.h"

namespace {

using monitor::YamlNode;

std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

void Write(const YamlNode& map, int indent, std::string* out) {
  for (const YamlNode::Entry& entry : map.entries) {
    *out += std::string(static_cast<std::size_t>(indent), ' ') + Quote(entry.key) + ":";
    const YamlNode& value = entry.value;
    if (value.kind == YamlNode::kScalar) {
      *out += " " + Quote(value.scalar) + "\n";
    } else if (value.kind == YamlNode::kMap && value.entries.empty()) {
      *out += " {}\n";
    } else if (value.kind == YamlNode::kMap) {
      *out += "\n";
      Write(value, indent + 2, out);
    } else {
      *out += "\n";
    }
  }
}

bool Same(const YamlNode& a, const YamlNode& b) {
  if (a.kind != b.kind || a.scalar != b.scalar || a.entries.size() != b.entries.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.entries.size(); ++k) {
    if (a.entries[k].key != b.entries[k].key || !Same(a.entries[k].value, b.entries[k].value)) {
      return false;
    }
  }
  return true;
}

// Every key unique in its mapping, every line within the text.
bool Sound(const YamlNode& map, int lines) {
  for (std::size_t k = 0; k < map.entries.size(); ++k) {
    const YamlNode::Entry& entry = map.entries[k];
    if (entry.value.line < 1 || entry.value.line > lines) return false;
    for (std::size_t j = 0; j < k; ++j) {
      if (map.entries[j].key == entry.key) return false;
    }
    if (!Sound(entry.value, lines)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::Text(data, size);
  int lines = 1;
  for (const char c : text) lines += c == '\n';
  YamlNode root;
  std::string error;
  if (!monitor::ParseYamlSubset(text, &root, &error)) {
    FUZZ_CHECK(error.rfind("line ", 0) == 0);
    const int line = std::atoi(error.c_str() + 5);
    FUZZ_CHECK(line >= 1 && line <= lines);
  } else {
    FUZZ_CHECK(root.kind == YamlNode::kMap);
    FUZZ_CHECK(Sound(root, lines));
    std::string written;
    Write(root, 0, &written);
    YamlNode again;
    FUZZ_CHECK(monitor::ParseYamlSubset(written, &again, &error));
    FUZZ_CHECK(Same(root, again));
  }
  monitor::WebConfig config;
  if (!monitor::ParseWebConfig(text, fuzz::ScratchDir(), &config, &error)) {
    FUZZ_CHECK(error.rfind("line ", 0) == 0);
  }
  return 0;
}
