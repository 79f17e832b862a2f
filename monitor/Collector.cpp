/*
 * Takes the results of fetching from a fleet of modems, addressed by slot, and spreads each one to
 * the outputs that are configured: printed lines, saved files, log, metrics, history and an
 * observer. Raw bytes enter through Frame, which decodes them and passes the record to Accept, or
 * reports them to Failed when they are no frame. Per-modem state lives in the slot and goes with
 * it when the modem is removed. Slots can be empty after a change of the fleet, and the methods
 * that take an index for a result expect an occupied one.
 */
#include "monitor/Collector.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string_view>

#include "link/LinkFailure.h"
#include "monitor/FleetChange.h"
#include "monitor/HistoryWriter.h"
#include "monitor/Log.h"
#include "monitor/MetricsExporter.h"
#include "monitor/TimeText.h"
#include "tools/ToolCli.h"

namespace monitor {

// What is kept for one slot between results. It owns the index stream, which the destructor
// closes, so copying is ruled out: two copies would close the same stream.
struct Collector::Modem {
  FleetModem modem;
  FrameDecoder decoder;
  long frames = 0;
  bool up = false;
  std::string model;  // of its last frame; "" before the first
  // Tells whether lastHash has been set, because 0 can itself be a real hash.
  bool haveHash = false;
  std::size_t lastHash = 0;
  std::string folder;
  std::FILE* index = nullptr;  // folder/frames.tsv, opened at the first frame saved
  long lastFile = 0;           // the number of the last frame file, written or found in the folder

  Modem(FleetModem modem, bool stats) : modem(std::move(modem)), decoder(stats) {}
  ~Modem() {
    if (index != nullptr) (void)std::fclose(index);
  }
  Modem(const Modem&) = delete;
  Modem& operator=(const Modem&) = delete;
};

namespace {

// Makes a modem's name a single folder name below the save directory: "hub/a" becomes "hub_a", and
// ".." becomes "_.." and so cannot climb out of it.
std::string FolderName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe) {
    if (c == '/') c = '_';
  }
  if (safe.empty() || safe[0] == '.') safe.insert(0, "_");
  return safe;
}

// The highest number of a frame file ("frame-NNNNNN.bin", any count of digits) in the
// folder, or 0: a run into a folder that holds frames numbers its own after them.
long HighestFrame(const std::string& folder) {
  constexpr std::string_view kStem = "frame-";
  constexpr std::string_view kEnd = ".bin";
  long highest = 0;
  std::error_code error;
  // The overloads with an error code keep an unreadable or absent folder from throwing; the scan
  // ends with the highest number found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The length test comes first and demands at least one character between stem and ending, so
    // "frame-.bin" is skipped and stol never gets an empty string.
    if (name.size() <= kStem.size() + kEnd.size() || name.compare(0, kStem.size(), kStem) != 0 ||
        name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
      continue;
    }
    const std::string digits = name.substr(kStem.size(), name.size() - kStem.size() - kEnd.size());
    // Eighteen digits fit a 64-bit long, so stol does not throw there for a very long number.
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    highest = std::max(highest, std::stol(digits));
  }
  return highest;
}

}  // namespace

// The bodies of the initialisers read this->options because the parameter of the same name has
// been moved from. log may point into plainLog, so plainLog has to be initialised before it.
Collector::Collector(std::vector<FleetModem> list, CollectorOptions options,
                     MetricsExporter* exporter, HistoryWriter* history, std::FILE* out,
                     std::FILE* err)
    : options(std::move(options)),
      exporter(exporter),
      history(history),
      out(out),
      err(err),
      plainLog(this->options.log == nullptr ? std::make_unique<Logger>(err) : nullptr),
      log(this->options.log != nullptr ? this->options.log : plainLog.get()) {
  for (std::size_t slot = 0; slot < list.size(); ++slot) AddModem(slot, std::move(list[slot]));
}

// Defined here, where Modem is a complete type, as destroying the unique_ptrs to it requires.
Collector::~Collector() = default;

void Collector::AddModem(std::size_t slot, FleetModem modem) {
  // A slot past the end grows the list, and the slots skipped over stay null until they are
  // filled.
  if (slot >= modems.size()) modems.resize(slot + 1);
  modems[slot] = std::make_unique<Modem>(std::move(modem), options.columns.stats);
  Modem& added = *modems[slot];
  if (!options.saveDir.empty()) {
    added.folder = options.columns.modem ? options.saveDir + "/" + FolderName(added.modem.name)
                                         : options.saveDir;
    std::error_code error;
    std::filesystem::create_directories(added.folder, error);
    // With frame-000041.bin already in the folder, the first frame saved by this run becomes
    // number 42.
    added.lastFile = HighestFrame(added.folder);
  }
  if (exporter != nullptr) exporter->AddModem(added.modem.name);
  if (observer != nullptr) observer->ModemAdded(added.modem);
}

void Collector::RemoveModem(std::size_t slot) {
  if (slot >= modems.size() || !modems[slot]) return;
  // A modem that reached its count is in modemsDone; it must leave that figure along with the
  // fleet, or Done would compare unequal numbers. With two of three done, removing a done one
  // leaves one of two.
  if (options.count >= 0 && modems[slot]->frames >= options.count) --modemsDone;
  // The name is read from the slot, so these calls have to come before the reset.
  if (exporter != nullptr) exporter->RemoveModem(modems[slot]->modem.name);
  if (observer != nullptr) observer->ModemRemoved(modems[slot]->modem.name);
  modems[slot].reset();
}

void Collector::Apply(const FleetChange& change) {
  // Removals go first: a slot or name that is in both lists is freed before it is taken again,
  // where the other order would throw away the new modem.
  for (const std::size_t slot : change.removed) RemoveModem(slot);
  for (const auto& [slot, modem] : change.added) AddModem(slot, modem);
  while (!modems.empty() && !modems.back()) modems.pop_back();
}

std::string Collector::SaveFolder(std::size_t modem) const { return modems[modem]->folder; }

void Collector::SetObserver(FleetObserver* to) {
  observer = to;
  if (observer == nullptr) return;
  // The constructor adds its modems before an observer can be set, so a new observer is told here
  // of those already present.
  for (const auto& m : modems) {
    if (m) observer->ModemAdded(m->modem);
  }
}

void Collector::PrintHeader() {
  if (options.json || !options.lines) return;
  std::fprintf(out, "%s\n", TsvHeader(options.columns).c_str());
  (void)std::fflush(out);
}

bool Collector::Done() const {
  // A count of 0 is done at once and a negative one never is.
  if (options.count == 0) return true;
  if (options.count < 0) return false;
  const auto present = static_cast<std::size_t>(
      std::count_if(modems.begin(), modems.end(), [](const auto& m) { return m != nullptr; }));
  // Empty slots are left out of the comparison, and a fleet with no modems counts as done.
  return modemsDone == present;
}

// Reports the path and leaves a lasting mark; the frame still goes on to the other outputs, as
// Save returns nothing to Accept.
void Collector::CannotWrite(const std::string& path) {
  log->Log(LogLevel::kError, "savro-monitor: cannot write " + path + "\n", "cannot write a frame",
           {{"path", path}});
  saveFailed = true;
}

void Collector::Save(Modem& m, const unsigned char* bytes, std::size_t length,
                     std::int64_t timeMs) {
  // After a failed open the pointer stays null, so the next frame tries again.
  if (m.index == nullptr) {
    const std::string path = m.folder + "/frames.tsv";
    m.index = std::fopen(path.c_str(), "a");
    if (m.index == nullptr) {
      CannotWrite(path);
      return;
    }
    if (std::ftell(m.index) == 0) std::fputs("path\ttime\n", m.index);
  }
  char name[32];
  // The number advances before the write, so one whose write failed is not used again in this run.
  // Six digits are the least width, not a limit.
  std::snprintf(name, sizeof name, "frame-%06ld.bin", ++m.lastFile);
  const std::string path = m.folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(bytes, 1, length, file) == length;
  // fclose is tested before written so that an open file is closed even after a short write. Its
  // own result matters too, since buffered bytes may fail to reach the disk only then.
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    CannotWrite(path);
    return;
  }
  // The row is added only after its file was written and closed without error, and flushed at once
  // so that a reader finds it while the run goes on.
  std::fprintf(m.index, "%s\t%s\n", name, FormatUtcMs(timeMs).c_str());
  if (std::fflush(m.index) != 0) saveFailed = true;
}

// Numbers and stamps the record first, since the outputs below use those fields. bytes may be null
// for a record that comes without its raw frame: it is then neither hashed nor saved, and counts
// as not repeated.
void Collector::Accept(std::size_t index, FrameRecord record, const unsigned char* bytes,
                       std::size_t length, std::int64_t durationMs) {
  Modem& m = *modems[index];
  // Frames that arrive after the modem reached its count are dropped before they change anything.
  if (options.count >= 0 && m.frames >= options.count) return;
  record.timeMs = WallClockMs();
  record.modem = m.modem.name;
  record.frame = ++m.frames;
  CheckIdentity(m, record);
  bool repeated = false;
  if (bytes != nullptr) {
    const std::size_t hash = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(bytes), length));
    // Only the frame just before is compared, and by hash alone. A repeated frame is still
    // counted, saved and printed; the flag merely goes to the exporter and the observer.
    repeated = m.haveHash && hash == m.lastHash;
    m.haveHash = true;
    m.lastHash = hash;
    if (!m.folder.empty()) Save(m, bytes, length, record.timeMs);
  }
  if (options.lines) {
    const std::string line = options.json ? JsonLine(record) : TsvLine(record, options.columns);
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    (void)std::fflush(out);
  }
  if (log->Enabled(LogLevel::kDebug)) {
    const std::string number = std::to_string(record.frame);
    const std::string evm = record.modulation == "NONE" ? "-" : cli::Fixed4(record.evmDb);
    log->Log(LogLevel::kDebug, "", "frame",
             {{"modem", m.modem.name},
              {"frame", number},
              {"model", record.model},
              {"modulation", record.modulation},
              {"evm_db", evm}});
  }
  if (exporter != nullptr) {
    exporter->Frame(record, repeated);
    exporter->FetchDuration(m.modem.name, static_cast<double>(durationMs) / 1000.0);
  }
  if (history != nullptr) (void)history->Add(record, static_cast<int>(options.intervalMs));
  if (observer != nullptr) observer->FrameTaken(m.modem, record, repeated, bytes, length);
  // Equality holds for one frame only, as later ones return at the top, so a modem is counted as
  // done once.
  if (options.count >= 0 && m.frames == options.count) ++modemsDone;
}

// One line for each change of the model a modem's frames name, not for its first frame nor
// for the frames after a change: another device answers at its address, or it was changed.
void Collector::CheckIdentity(Modem& m, const FrameRecord& record) {
  const bool changed = !m.model.empty() && m.model != record.model;
  if (changed) {
    log->Log(LogLevel::kWarn,
             m.modem.name + ": model changed from " + m.model + " to " + record.model + " at " +
                 m.modem.address + "\n",
             "model changed",
             {{"modem", m.modem.name},
              {"address", m.modem.address},
              {"from", m.model},
              {"to", record.model}});
    if (exporter != nullptr) exporter->IdentityChanged(m.modem.name);
  }
  m.model = record.model;
}

void Collector::Frame(std::size_t index, const unsigned char* bytes, std::size_t length,
                      std::int64_t durationMs) {
  FrameRecord record;
  if (!modems[index]->decoder.Decode(bytes, length, &record)) {
    // Bytes that do not decode use up no frame number and leave the hash and model of the last
    // good frame in place.
    Failed(index, FailureReason::kNotAFrame, 0, "");
    return;
  }
  Accept(index, std::move(record), bytes, length, durationMs);
}

// The message depends on whether the modem is still marked up, so a caller that also reports it
// down must call this before Up(index, false); otherwise a lost connection reads as one never
// made.
void Collector::Failed(std::size_t index, FailureReason reason, DWORD /*error*/,
                       const char* serverText) {
  Modem& m = *modems[index];
  const LinkFailure& failure = DescribeLinkReason(reason);
  std::string why = failure.text;
  if (failure.showsServerReply && serverText != nullptr && serverText[0] != '\0') {
    // Escaping keeps line breaks in the server's reply from splitting the reason over several log
    // lines.
    why += ": " + EscapeServerText(serverText);
  }
  // A file that is not a frame leaves the conversation in step: nothing was lost, and the
  // reason alone is told.
  const char* message = reason == FailureReason::kNotAFrame ? failure.text
                        : m.up                              ? "Lost ftp connection to the modem."
                               : "Unable to Connect to the ftp server.";
  std::string plain;
  if (reason != FailureReason::kNotAFrame) plain = m.modem.name + ": " + message + "\n";
  plain += m.modem.name + ": reason: " + m.modem.address + ": " + why + "\n";
  log->Log(LogLevel::kWarn, plain, message,
           {{"modem", m.modem.name},
            {"address", m.modem.address},
            {"reason", failure.label},
            {"detail", why}});
  if (exporter != nullptr) exporter->Failure(m.modem.name, reason);
  if (history != nullptr)
    (void)history->AddFailure(m.modem.name, WallClockMs(), ReasonName(reason));
  if (observer != nullptr) observer->FailureTaken(m.modem, reason, why);
}

void Collector::Up(std::size_t index, bool up) {
  Modem& m = *modems[index];
  // The log gets a line only when the state changes, while the exporter and the observer are told
  // on each call. A new modem starts as down, so a first report of down logs nothing.
  if (m.up != up) {
    log->Log(LogLevel::kInfo, "", up ? "modem up" : "modem down",
             {{"modem", m.modem.name}, {"address", m.modem.address}});
  }
  modems[index]->up = up;
  if (exporter != nullptr) exporter->Up(modems[index]->modem.name, up);
  if (observer != nullptr) observer->UpChanged(modems[index]->modem, up);
}

}
