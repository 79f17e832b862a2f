#pragma once
// The part of YAML that small configuration files use: nested block mappings of scalars,
// written with spaces, as
//   tls_server_config:          # a comment runs to the end of the line
//     cert_file: server.crt
//     client_auth_type: "RequireAndVerifyClientCert"
//   basic_auth_users:
//     alice: '$2y$10$...'
// Keys and values are plain, 'single-quoted' ('' is a quote) or "double-quoted" (with the
// usual backslash escapes); an empty value is null unless more-indented lines follow, which
// make it a mapping; {} is an empty mapping, ~ and null are null. A leading "---" is allowed.
// Anything beyond that (lists, flow collections, anchors, tags, block and multi-line
// scalars, tabs in the indentation, a key given twice) is refused with its line number, so a
// file is never read as something other than what it says.
#include <string>
#include <vector>

namespace monitor {

struct YamlNode {
  enum Kind { kNull, kScalar, kMap };
  struct Entry;
  Kind kind = kNull;
  int line = 0;                // of its key (the root: 1)
  std::string scalar;          // kScalar
  std::vector<Entry> entries;  // kMap, in the file's order
};

struct YamlNode::Entry {
  std::string key;
  YamlNode value;
};

// The whole text as a mapping (an empty text: an empty one). False with "line N: what" in
// *error at the first construct outside the subset.
bool ParseYamlSubset(const std::string& text, YamlNode* root, std::string* error);

}
