#include "monitor/Collector.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string_view>

#include "link/LinkFailure.h"
#include "monitor/HistoryWriter.h"
#include "monitor/MetricsExporter.h"
#include "monitor/TimeText.h"

namespace monitor {

struct Collector::Modem {
  FleetModem modem;
  FrameDecoder decoder;
  long frames = 0;
  bool up = false;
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
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= kStem.size() + kEnd.size() || name.compare(0, kStem.size(), kStem) != 0 ||
        name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
      continue;
    }
    const std::string digits = name.substr(kStem.size(), name.size() - kStem.size() - kEnd.size());
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    highest = std::max(highest, std::stol(digits));
  }
  return highest;
}

}  // namespace

Collector::Collector(std::vector<FleetModem> list, CollectorOptions options,
                     MetricsExporter* exporter, HistoryWriter* history, std::FILE* out,
                     std::FILE* err)
    : options(std::move(options)), exporter(exporter), history(history), out(out), err(err) {
  for (FleetModem& m : list) {
    modems.push_back(std::make_unique<Modem>(std::move(m), this->options.columns.stats));
    Modem& added = *modems.back();
    if (!this->options.saveDir.empty()) {
      added.folder = this->options.columns.modem
                         ? this->options.saveDir + "/" + FolderName(added.modem.name)
                         : this->options.saveDir;
      std::error_code error;
      std::filesystem::create_directories(added.folder, error);
      added.lastFile = HighestFrame(added.folder);
    }
    if (exporter != nullptr) exporter->AddModem(added.modem.name);
  }
}

Collector::~Collector() = default;

std::string Collector::SaveFolder(std::size_t modem) const { return modems[modem]->folder; }

void Collector::SetObserver(FleetObserver* to) {
  observer = to;
  if (observer == nullptr) return;
  for (const auto& m : modems) observer->ModemAdded(m->modem);
}

void Collector::PrintHeader() {
  if (options.json) return;
  std::fprintf(out, "%s\n", TsvHeader(options.columns).c_str());
  (void)std::fflush(out);
}

bool Collector::Done() const {
  return options.count == 0 || (options.count > 0 && modemsDone == modems.size());
}

void Collector::Save(Modem& m, const unsigned char* bytes, std::size_t length,
                     std::int64_t timeMs) {
  if (m.index == nullptr) {
    const std::string path = m.folder + "/frames.tsv";
    m.index = std::fopen(path.c_str(), "a");
    if (m.index == nullptr) {
      std::fprintf(err, "savro-monitor: cannot write %s\n", path.c_str());
      saveFailed = true;
      return;
    }
    if (std::ftell(m.index) == 0) std::fputs("path\ttime\n", m.index);
  }
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06ld.bin", ++m.lastFile);
  const std::string path = m.folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(bytes, 1, length, file) == length;
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::fprintf(err, "savro-monitor: cannot write %s\n", path.c_str());
    saveFailed = true;
    return;
  }
  std::fprintf(m.index, "%s\t%s\n", name, FormatUtcMs(timeMs).c_str());
  if (std::fflush(m.index) != 0) saveFailed = true;
}

void Collector::Accept(std::size_t index, FrameRecord record, const unsigned char* bytes,
                       std::size_t length, std::int64_t durationMs) {
  Modem& m = *modems[index];
  if (options.count >= 0 && m.frames >= options.count) return;
  record.timeMs = WallClockMs();
  record.modem = m.modem.name;
  record.frame = ++m.frames;
  bool repeated = false;
  if (bytes != nullptr) {
    const std::size_t hash = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(bytes), length));
    repeated = m.haveHash && hash == m.lastHash;
    m.haveHash = true;
    m.lastHash = hash;
    if (!m.folder.empty()) Save(m, bytes, length, record.timeMs);
  }
  const std::string line = options.json ? JsonLine(record) : TsvLine(record, options.columns);
  std::fputs(line.c_str(), out);
  std::fputc('\n', out);
  (void)std::fflush(out);
  if (exporter != nullptr) {
    exporter->Frame(record, repeated);
    exporter->FetchDuration(m.modem.name, static_cast<double>(durationMs) / 1000.0);
  }
  if (history != nullptr) (void)history->Add(record, static_cast<int>(options.intervalMs));
  if (observer != nullptr) observer->FrameTaken(m.modem, record, repeated, bytes, length);
  if (options.count >= 0 && m.frames == options.count) ++modemsDone;
}

void Collector::Frame(std::size_t index, const unsigned char* bytes, std::size_t length,
                      std::int64_t durationMs) {
  FrameRecord record;
  if (!modems[index]->decoder.Decode(bytes, length, &record)) {
    Failed(index, FailureReason::kNotAFrame, 0, "");
    return;
  }
  Accept(index, std::move(record), bytes, length, durationMs);
}

void Collector::Failed(std::size_t index, FailureReason reason, DWORD /*error*/,
                       const char* serverText) {
  Modem& m = *modems[index];
  const LinkFailure& failure = DescribeLinkReason(reason);
  std::string why = failure.text;
  if (failure.showsServerReply && serverText != nullptr && serverText[0] != '\0') {
    why += ": " + EscapeServerText(serverText);
  }
  // A file that is not a frame leaves the conversation in step: nothing was lost, and the
  // reason alone is told.
  if (reason != FailureReason::kNotAFrame) {
    std::fprintf(
        err, "%s: %s\n", m.modem.name.c_str(),
        m.up ? "Lost ftp connection to the modem." : "Unable to Connect to the ftp server.");
  }
  std::fprintf(err, "%s: reason: %s: %s\n", m.modem.name.c_str(), m.modem.address.c_str(),
               why.c_str());
  (void)std::fflush(err);
  if (exporter != nullptr) exporter->Failure(m.modem.name, reason);
  if (observer != nullptr) observer->FailureTaken(m.modem, reason, why);
}

void Collector::Up(std::size_t index, bool up) {
  modems[index]->up = up;
  if (exporter != nullptr) exporter->Up(modems[index]->modem.name, up);
  if (observer != nullptr) observer->UpChanged(modems[index]->modem, up);
}

}
