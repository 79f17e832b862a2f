// The settings text's reader and writer, without files: what a text says, and that one write
// changes exactly the value written, whatever the text around it.
#include "platform/RegistryText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Checks the settings text by comparing two ways of reading it and by predicting what a write
// does. A text is read once by a search for a single value and once into a whole model, and the
// two must agree. For writes, the model of the old text is changed by hand in one place and must
// equal the model of the new text, so a value lost or altered elsewhere shows up. The tables of
// texts and writes are crossed, so a new entry in either is tried with all entries of the other.
// This key is the one the tests read and write.
const std::string kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro";

// The model holds its keys and names in lower case, so a test that reaches into its maps has to
// fold them the same way. The cast matters because tolower is undefined for negative values, which
// a plain char may have.
std::string Folded(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A dword is kept as four bytes, lowest first: 0x00000320 becomes 20 03 00 00.
plat::RegistryValue Dword(std::uint32_t v) {
  return {plat::REG_DWORD,
          {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
           static_cast<BYTE>(v >> 24)}};
}

// The stored bytes include the closing null, so "x" is the two bytes 78 00.
plat::RegistryValue Text(const std::string& s) {
  plat::RegistryValue v{plat::REG_SZ, {s.begin(), s.end()}};
  v.data.push_back(0);
  return v;
}

// One text, the name looked up under kKey, and what must come back. `value` is compared only where
// `found` is true, so cases that find nothing leave it empty.
struct ReadCase {
  const char* label;
  std::string text;
  std::string name;
  bool found;
  plat::RegistryValue value;
};

// The last line that can be parsed wins, whether it stands in the same section or in a later copy
// of the key, and names match without regard to case. A line that cannot be parsed does not hide
// an earlier good one: after "dword:xyz" the value is still 1. A hex line that promises a
// continuation but is followed by another value keeps the bytes it has, and the following value is
// still read.
TEST(RegistryText, TheReaderTakesTheLineThatWins) {
  const std::string head = "REGEDIT4\n\n[" + kKey + "]\n";
  const ReadCase cases[] = {
      {"later line of a section", head + "\"A\"=dword:00000001\n\"a\"=dword:00000002\n", "A", true,
       Dword(2)},
      {"later copy of the key",
       head + "\"A\"=dword:00000001\n[hkey_local_machine\\software\\halvik\\savro]\n"
              "\"A\"=dword:00000003\n",
       "A", true, Dword(3)},
      {"copy without the value", head + "\"A\"=dword:00000001\n[" + kKey + "]\n\"B\"=\"x\"\n", "A",
       true, Dword(1)},
      {"other key between",
       head + "[HKEY_CURRENT_USER\\X]\n\"A\"=dword:00000004\n",
       "A",
       false,
       {}},
      {"hex over two lines",
       head + "\"A\"=hex:01,\\\n  02\n",
       "A",
       true,
       {plat::REG_BINARY, {1, 2}}},
      {"cut hex line before a value", head + "\"A\"=hex:01,\\\n\"B\"=dword:00000005\n", "B", true,
       Dword(5)},
      {"cut hex line itself",
       head + "\"A\"=hex:01,\\\n\"B\"=dword:00000005\n",
       "A",
       true,
       {plat::REG_BINARY, {1}}},
      {"text ending in a backslash", head + "\"A\"=\"C:\\\\\"\n  01\n", "A", true, Text("C:\\")},
      {"unparsable later line", head + "\"A\"=dword:00000001\n\"A\"=dword:xyz\n", "A", true,
       Dword(1)},
      {"crlf", "REGEDIT4\r\n\r\n[" + kKey + "]\r\n\"A\"=\"x\"\r\n", "A", true, Text("x")},
      {"value before any key", "\"A\"=dword:00000001\n[" + kKey + "]\n", "A", false, {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    plat::RegistryValue value;
    EXPECT_EQ(plat::FindRegistryValue(c.text, kKey, c.name, &value), c.found);
    const plat::RegistryModel model = plat::ParseRegistryText(c.text);
    // The pointer leads into `model`, so the model has to outlive it.
    const plat::RegistryValue* inModel = model.Find(kKey, c.name);
    EXPECT_EQ(inModel != nullptr, c.found);
    if (c.found) {
      EXPECT_EQ(value, c.value);
      if (inModel) {
        EXPECT_EQ(*inModel, c.value) << "the model agrees with the one-pass read";
      }
    }
    EXPECT_EQ(plat::RegistryTextHasKey(c.text, kKey), model.HasKey(kKey));
  }
}

// Texts a settings file may hold: written by us, by hand, by an export, cut short.
const std::vector<std::string> kTexts = {
    "",
    "REGEDIT4\n",
    "REGEDIT4\n\n[" + kKey + "]\n\"ImageType\"=dword:00000003\n\"DataFile\"=\"a.bin\"\n",
    "REGEDIT4\n\n[" + kKey + "]\n\"Blob\"=hex:01,02,\\",
    "REGEDIT4\n\n[" + kKey + "]\n\"Half\"=hex:0\\",
    "REGEDIT4\n\n[" + kKey + "]\n\"ImageType\"=dword:00000003",
    "REGEDIT4\n\n[" + kKey + "]\n\"ImageType\"=dword:00000001\n\n[HKEY_CURRENT_USER\\Other]\n" +
        "\"ImageType\"=dword:00000009\n\n[hkey_local_machine\\software\\halvik\\savro]\n" +
        "\"imagetype\"=dword:00000002\n\n",
    "REGEDIT4\r\n\r\n[" + kKey + "]\r\n\"ImageType\"=dword:00000003\r\n",
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Other]\r\n\"A\"=\"b\"\r",
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Other]\n\"Keep\"=hex:01,\\\n  02,\\",
    "REGEDIT4\n; saved in C:\\firmware\\\n[" + kKey + "]\n\"DataFile\"=\"C:\\\\fw\\\\\n" +
        "garbage\n\"Torn",
    "REGEDIT4\n\n[" + kKey + "]\n\"Blob\"=hex(2):41,\\\n  42,00\n\n\n[HKEY_CURRENT_USER\\Next]\n",
    "\"ImageType\"=dword:00000001\n[" + kKey + "]",
    "[" + kKey + "]\n@=\"default\"\n\"\"=\"empty\"\n",
};

// One value to write, as raw bytes. The length passed on is the vector's own, so it need not suit
// the type.
struct Write {
  const char* label;
  std::string name;
  DWORD type;
  std::vector<BYTE> data;
};

// Includes awkward data on purpose: a quote and a backslash, a line break inside a text, a dword
// of one byte and an empty name. Each must read back with the same type and bytes. The bytes 20 03
// 00 00 are the dword 800.
const std::vector<Write> kWrites = {
    {"dword", "ImageType", plat::REG_DWORD, {7, 0, 0, 0}},
    {"new dword", "DefaultWindowWidth", plat::REG_DWORD, {0x20, 3, 0, 0}},
    {"text", "DataFile", plat::REG_SZ, {'/', 'x', '"', '\\', 0}},
    {"text with a line break", "DataFile", plat::REG_SZ, {'a', '\n', 'b', 0}},
    {"binary", "Blob", plat::REG_BINARY, {0, 1, 0xFF}},
    {"short dword", "Half", plat::REG_DWORD, {9}},
    {"quoted name", "Na\"me\\", plat::REG_SZ, {'v', 0}},
    {"empty name", "", plat::REG_SZ, {'d', 0}},
};

// A line feed at the very start counts as bare, since nothing stands before it.
bool HasBareLineFeed(const std::string& text) {
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) return true;
  }
  return false;
}

// Read, rewrite, read again: the value written reads back, nothing else changes, and writing
// it again changes nothing.
TEST(RegistryText, AWriteChangesOnlyTheValueWritten) {
  for (const std::string& text : kTexts) {
    const plat::RegistryModel before = plat::ParseRegistryText(text);
    for (const Write& w : kWrites) {
      SCOPED_TRACE(std::string(w.label) + " into: " + text);
      const auto written = plat::SetRegistryValue(text, kKey, w.name, w.type, w.data.data(),
                                                  static_cast<DWORD>(w.data.size()));
      ASSERT_TRUE(written.has_value());
      plat::RegistryModel expected = before;
      // Indexing creates the key or the value where the old text had none, so one line predicts
      // both a change and an addition.
      expected.keys[Folded(kKey)][Folded(w.name)] = {w.type, w.data};
      EXPECT_EQ(plat::ParseRegistryText(*written), expected);
      plat::RegistryValue read;
      EXPECT_TRUE(plat::FindRegistryValue(*written, kKey, w.name, &read));
      EXPECT_EQ(read, (plat::RegistryValue{w.type, w.data}));
      // A second write of the same value must return the text byte for byte, so repeated saves do
      // not make it grow.
      EXPECT_EQ(plat::SetRegistryValue(*written, kKey, w.name, w.type, w.data.data(),
                                       static_cast<DWORD>(w.data.size())),
                *written);
      // Only texts whose line feeds all follow a carriage return are held to this. The one that
      // ends in a lone carriage return is among them, so completing its last line must not bring
      // in a bare line feed.
      if (text.find("\r\n") != std::string::npos && !HasBareLineFeed(text)) {
        EXPECT_FALSE(HasBareLineFeed(*written)) << *written;
      }
    }
  }
}

TEST(RegistryText, AddingAKeyKeepsTheTextAndAddsOnlyTheKey) {
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    const auto added = plat::AddRegistryKey(text, "HKEY_CURRENT_USER\\Added");
    ASSERT_TRUE(added.has_value());
    // Both sides are cut to the shorter length, so this says that one text begins with the other.
    // The comparison of the models below shows that nothing was lost.
    EXPECT_EQ(added->substr(0, text.size()), text.substr(0, added->size()));
    plat::RegistryModel expected = plat::ParseRegistryText(text);
    // Indexing alone puts in the key with no values.
    expected.keys["hkey_current_user\\added"];
    EXPECT_EQ(plat::ParseRegistryText(*added), expected);
    // The key is there already under another case, so the text comes back unchanged.
    EXPECT_EQ(plat::AddRegistryKey(*added, "hkey_current_user\\ADDED"), *added);
  }
  EXPECT_EQ(plat::AddRegistryKey("", kKey), "REGEDIT4\n\n[" + kKey + "]\n");
}

// An entry ends with its line, so a break in a name would split it in two. The refusal is an empty
// result, checked for a value's name, for the key it goes under and for a key added alone.
TEST(RegistryText, ANameWithALineBreakIsNotWritten) {
  const BYTE data[] = {1, 0, 0, 0};
  EXPECT_FALSE(plat::SetRegistryValue("", kKey, "two\nlines", plat::REG_DWORD, data, 4));
  EXPECT_FALSE(plat::SetRegistryValue("", kKey + "\r", "A", plat::REG_DWORD, data, 4));
  EXPECT_FALSE(plat::AddRegistryKey("", "A\nB"));
}

}  // namespace
