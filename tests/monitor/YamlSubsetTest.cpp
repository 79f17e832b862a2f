// The YAML of small configuration files: what it reads, as a list of key paths and values,
// and each construct beyond it refused at its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/YamlSubset.h"

using monitor::YamlNode;

namespace {

// "a.b=value" for a scalar, "a.b=~" for null, "a.b={}" for an empty mapping, each with
// "@LINE" after it.
void Flatten(const YamlNode& node, const std::string& path, std::vector<std::string>* out) {
  // An empty mapping is not followed but falls through to be written as {}, which keeps it apart
  // from a key without a value.
  if (node.kind == YamlNode::kMap && !node.entries.empty()) {
    for (const auto& [key, child] : node.entries) {
      // The first level has no dot in front: a, then a.b, then a.b.c.
      Flatten(child, path.empty() ? key : path + "." + key, out);
    }
    // A mapping with entries adds no line of its own; only its leaves are listed, in the order the
    // parser keeps them.
    return;
  }
  const std::string value = node.kind == YamlNode::kScalar ? node.scalar
                            : node.kind == YamlNode::kMap  ? "{}"
                                                           : "~";
  out->push_back(path + "=" + value + "@" + std::to_string(node.line));
}

TEST(YamlSubset, ReadsNestedMappingsOfScalars) {
  const struct {
    const char* text;
    std::vector<std::string> read;
  } cases[] = {
      {"", {"={}@1"}},
      {"# only a comment\n\n", {"={}@1"}},
      {"a: 1\nb: two words\n", {"a=1@1", "b=two words@2"}},
      {"tls_server_config:\n  cert_file: server.crt  # the chain\n  key_file: k\nusers:\n"
       "  alice: $2y$10$abc./xyz\n",
       {"tls_server_config.cert_file=server.crt@2", "tls_server_config.key_file=k@3",
        "users.alice=$2y$10$abc./xyz@5"}},
      {"a:\n    b:\n        c: deep\n    d: back\ne: top\n",
       {"a.b.c=deep@3", "a.d=back@4", "e=top@5"}},
      {"s: 'it''s # not a comment'\nd: \"tab\\there \\\"q\\\" \\\\ \\u00e9\\x41\"\n",
       {"s=it's # not a comment@1",
        "d=tab\there \"q\" \\ \xC3\xA9"
        "A@2"}},
      {"'quoted key': v\n\"k2\": w\n", {"quoted key=v@1", "k2=w@2"}},
      {"hash: a#b\nurl: http://host:80/x\n", {"hash=a#b@1", "url=http://host:80/x@2"}},
      {"empty:\nnone: ~\nnull: null\nmap: {}\n", {"empty=~@1", "none=~@2", "null=~@3", "map={}@4"}},
      {"---\na: 1\r\nb: 2\r\n", {"a=1@2", "b=2@3"}},
      {"\xEF\xBB\xBF"
       "a: bom\n",
       {"a=bom@1"}},
      {"  indented: root\n  second: too\n", {"indented=root@1", "second=too@2"}},
      {"last: no line break", {"last=no line break@1"}},
      {"neg: -5\nq: ?x\nc: :y\n-key: v\n", {"neg=-5@1", "q=?x@2", "c=:y@3", "-key=v@4"}},
  };
  for (const auto& c : cases) {
    YamlNode root;
    std::string error;
    ASSERT_TRUE(monitor::ParseYamlSubset(c.text, &root, &error)) << c.text << ": " << error;
    std::vector<std::string> read;
    // The root's path is empty, so a root without entries shows up as "={}@1".
    Flatten(root, "", &read);
    EXPECT_EQ(read, c.read) << c.text;
  }
}

TEST(YamlSubset, RefusesWhatItDoesNotReadAtItsLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"a:\n\tb: 1\n", "line 2: a tab in the indentation (indent with spaces)"},
      {"a:\n  - one\n", "line 2: a list: no key of this file takes one"},
      {"a: [1, 2]\n",
       "line 1: lists, flow collections, anchors, tags and block scalars are not "
       "read here; quote the value: [1, 2]"},
      {"a: &anchor 1\n",
       "line 1: lists, flow collections, anchors, tags and block scalars are "
       "not read here; quote the value: &anchor 1"},
      {"a: |\n  text\n",
       "line 1: lists, flow collections, anchors, tags and block scalars are "
       "not read here; quote the value: |"},
      {"a: 1\nb: 2\na: 3\n", "line 3: a given twice (first on line 1)"},
      {"a:\n    b: 1\n  c: 2\n", "line 3: the indentation does not line up with the keys above"},
      {"a: one\n  two\n", "line 2: the indentation does not line up with the keys above"},
      {"a: 'open\n", "line 1: a quoted scalar that does not end on its line"},
      {"a: \"\\q\"\n", "line 1: unknown escape \\q in a quoted scalar"},
      {"a: \"\\ud800\"\n", "line 1: an escape names no character"},
      {"a: b: c\n", "line 1: a ': ' inside a value; quote it"},
      {"just text\n", "line 1: expected KEY: VALUE"},
      {"a:b\n", "line 1: expected KEY: VALUE"},
      {"a: 'x' y\n", "line 1: more after a quoted scalar: y"},
      {"a: 1\n---\nb: 2\n", "line 2: one document only"},
      {"*alias: 1\n", "line 1: a key may not begin with *; quote it"},
      {"a: - x\n",
       "line 1: lists, flow collections, anchors, tags and block scalars are not "
       "read here; quote the value: - x"},
  };
  for (const auto& c : cases) {
    YamlNode root;
    // The tree is given one entry beforehand, so a parser that cleared or partly filled it before
    // failing would change the count checked below.
    root.entries.push_back({"kept", YamlNode()});
    std::string error;
    EXPECT_FALSE(monitor::ParseYamlSubset(c.text, &root, &error)) << c.text;
    // The whole message is compared, so a change of wording in the parser has to be made here too.
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(root.entries.size(), 1u) << "a refused text changes nothing";
  }
}

}
