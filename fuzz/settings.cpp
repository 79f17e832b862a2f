// The settings file's reader and writer, over the text itself. The input is the file's text;
// its first two bytes also choose what is written. The text is read; the one-pass look-ups must
// answer as the whole reading does; then a value is rewritten, a new one written and a key
// added, one after the other, and each result is read again. Each reading must be the one
// before with only the value written changed, the key added; and where a value is new, the
// old text's lines must all still be there, in their order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CRegistry.h"
#include "fuzz/FuzzSupport.h"
#include "platform/RegistryText.h"

using namespace plat;

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The text's lines, each without the line break that ends it and any carriage returns
// before it: a last line left without its break gets one in the writer's own form.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    std::string line(text.substr(start, lf == std::string_view::npos ? lf : lf - start));
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

// Whether `old` is a subsequence of `now`.
bool KeptInOrder(const std::vector<std::string>& old, const std::vector<std::string>& now) {
  std::size_t k = 0;
  for (const std::string& line : now) {
    if (k < old.size() && line == old[k]) ++k;
  }
  return k == old.size();
}

bool Writable(std::string_view name) { return name.find_first_of("\r\n") == std::string::npos; }

// The one-pass look-ups answer for the text as its whole reading does, for every key and
// value it holds and for a key and a value it may not.
void LookUpsAgree(std::string_view text, const RegistryModel& model) {
  for (const auto& [key, values] : model.keys) {
    FUZZ_CHECK(RegistryTextHasKey(text, key));
    for (const auto& [name, value] : values) {
      RegistryValue found;
      FUZZ_CHECK(FindRegistryValue(text, key, name, &found) && found == value);
    }
    RegistryValue found;
    FUZZ_CHECK(FindRegistryValue(text, key, "FuzzProbeValue", &found) ==
               (model.Find(key, "FuzzProbeValue") != nullptr));
  }
  FUZZ_CHECK(RegistryTextHasKey(text, kSettingsKey) == model.HasKey(kSettingsKey));
}

// Writes one value into the text and reads it again: the new reading is the old one with
// that value set; a value that was not there leaves every old line in its place.
std::string Written(const std::string& text, const RegistryModel& model, const std::string& key,
                    const std::string& name, DWORD type, const std::vector<BYTE>& data,
                    RegistryModel* now) {
  const std::optional<std::string> out =
      SetRegistryValue(text, key, name, type, data.data(), static_cast<DWORD>(data.size()));
  FUZZ_CHECK(out.has_value() == (Writable(key) && Writable(name)));
  if (!out) {
    *now = model;
    return text;
  }
  *now = ParseRegistryText(*out);
  RegistryModel expected = model;
  expected.keys[Folded(key)][Folded(name)] = RegistryValue{type, data};
  FUZZ_CHECK(*now == expected);
  if (model.Find(key, name) == nullptr) FUZZ_CHECK(KeptInOrder(Lines(text), Lines(*out)));
  return *out;
}

// The value an input writes: of a type it chooses, with bytes of its own.
std::vector<BYTE> ValueOf(DWORD type, std::string_view bytes) {
  if (type == REG_DWORD) return {1, 2, 3, 4};
  std::vector<BYTE> data(bytes.begin(), bytes.end());
  if (type == REG_SZ || type == REG_MULTI_SZ) data.push_back(0);
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const std::uint8_t pick = data[0];
  static constexpr DWORD kTypes[] = {REG_SZ,       REG_DWORD,     REG_BINARY,
                                     REG_MULTI_SZ, REG_EXPAND_SZ, 0x1234};
  const DWORD type = kTypes[data[1] % (sizeof kTypes / sizeof kTypes[0])];
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<BYTE> value = ValueOf(type, std::string_view(text).substr(0, 40));

  const RegistryModel model = ParseRegistryText(text);
  LookUpsAgree(text, model);

  // An existing value rewritten, the input choosing which.
  std::vector<std::pair<std::string, std::string>> named;
  for (const auto& [key, values] : model.keys) {
    for (const auto& entry : values) named.emplace_back(key, entry.first);
  }
  std::string now = text;
  RegistryModel reading = model;
  if (!named.empty()) {
    const auto& [key, name] = named[pick % named.size()];
    now = Written(now, reading, key, name, type, value, &reading);
  }

  // A value that may be new, under a key of the text or the settings' own.
  std::string key = kSettingsKey;
  if (!model.keys.empty() && (pick & 0x80) != 0) {
    auto k = model.keys.begin();
    for (std::size_t skip = pick % model.keys.size(); skip > 0; --skip) ++k;
    key = k->first;
  }
  now = Written(now, reading, key, "FuzzProbeValue", REG_DWORD, ValueOf(REG_DWORD, {}), &reading);
  LookUpsAgree(now, reading);

  // A key added: there afterwards, with nothing else changed.
  const std::string newKey = "HKEY_CURRENT_USER\\Software\\FuzzProbeKey";
  const std::optional<std::string> added = AddRegistryKey(now, newKey);
  FUZZ_CHECK(added.has_value());
  RegistryModel expected = reading;
  (void)expected.keys[Folded(newKey)];
  FUZZ_CHECK(ParseRegistryText(*added) == expected);
  FUZZ_CHECK(KeptInOrder(Lines(now), Lines(*added)));
  if (reading.HasKey(newKey)) FUZZ_CHECK(*added == now);
  return 0;
}
