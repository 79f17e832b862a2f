// One scrape of /metrics for a fleet of 1 000 and of 10 000 modems, beside its floor: the same
// exposition text formatted into a buffer by a plain loop (each line's name and labels kept
// ready, its value written with std::to_chars). The scrape is an HTTP GET over loopback on a
// kept-alive connection, timed from the request to the last byte of the response, once as
// curl asks (no compression) and once as Prometheus asks (Accept-Encoding: gzip). Both sides
// alternate within one benchmark, so that the machine's load falls on them alike.
//
// Each run reports the exposition's size (bytes, bytes_per_modem), the median of its scrapes
// and of its floors (scrape_ms, floor_ms) and ratio = scrape / floor, and the run closes with
// one ratio line per benchmark and its goal.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/SideBySide.h"
#include "monitor/HttpServer.h"
#include "monitor/MetricsExporter.h"
#include "platform/ListenAddress.h"

namespace {

constexpr double kGoal = 3.0;
constexpr double kBytesPerModemGoal = 1024.0;

// A fleet as a monitor holds it after a while: every modem up, with frames, its fetch times,
// and one in ten with a failure or two behind it.
void Populate(monitor::MetricsExporter& exporter, int modems) {
  for (int k = 0; k < modems; ++k) {
    const std::string name = "sim-" + std::to_string(k);
    exporter.AddModem(name);
    exporter.Up(name, true);
    monitor::FrameRecord r;
    r.modem = name;
    r.frame = 1;
    r.timeMs = 1797806239123 + k;
    r.model = "PTV-380";
    r.modulation = k % 3 == 0 ? "QPSK" : "16QAM";
    r.evmDb = 20.0 + static_cast<double>(k % 97) / 10.0;
    r.figures = {{"mer_db", 19.5 + static_cast<double>(k % 13) / 7.0}};
    exporter.Frame(r, false);
    exporter.Frame(r, true);
    for (int f = 0; f < 5; ++f) exporter.FetchDuration(name, 0.004 + 0.003 * f + 1e-5 * k);
    if (k % 10 == 0) exporter.Failure(name, monitor::FailureReason::kTimeout);
    if (k % 20 == 0) exporter.Failure(name, monitor::FailureReason::kRefused);
  }
}

// The floor's input: the exposition cut into lines, each a text and a value to write after
// it (comment lines have none).
struct FloorLine {
  std::string text;
  bool hasValue = false;
  double value = 0;
};

std::vector<FloorLine> CutLines(const std::string& exposition) {
  std::vector<FloorLine> lines;
  std::size_t start = 0;
  while (start < exposition.size()) {
    std::size_t end = exposition.find('\n', start);
    if (end == std::string::npos) end = exposition.size();
    const std::string line = exposition.substr(start, end - start);
    start = end + 1;
    FloorLine cut;
    const std::size_t space = line.rfind(' ');
    if (line.empty() || line[0] == '#' || space == std::string::npos) {
      cut.text = line;
    } else {
      cut.text = line.substr(0, space + 1);
      cut.hasValue = true;
      cut.value = std::strtod(line.c_str() + space + 1, nullptr);
    }
    lines.push_back(std::move(cut));
  }
  return lines;
}

// The same text, formatted into `out` (its capacity kept from one call to the next).
void FormatFloor(const std::vector<FloorLine>& lines, std::string* out) {
  out->clear();
  char number[32];
  for (const FloorLine& line : lines) {
    out->append(line.text);
    if (line.hasValue) {
      if (std::isinf(line.value)) {
        out->append(line.value > 0 ? "+Inf" : "-Inf");
      } else {
        const auto written = std::to_chars(number, number + sizeof number, line.value);
        out->append(number, written.ptr);
      }
    }
    out->push_back('\n');
  }
}

// One kept-alive HTTP/1.1 connection to the server.
class Client {
 public:
  explicit Client(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      std::fprintf(stderr, "scrape_bench: cannot connect to port %d\n", port);
      std::exit(1);
    }
    const int one = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Client() { (void)::close(fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // GET /metrics: the body's length on the wire, 0 when the answer was no 200.
  std::size_t Get(bool gzip) {
    const std::string request = std::string("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                (gzip ? "Accept-Encoding: gzip\r\n" : "") + "\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
      return 0;
    }
    // Read into a buffer that keeps its size from one scrape to the next, so that the
    // client's own copying adds as little as it can to the time.
    std::size_t have = 0;
    std::size_t headerEnd = std::string::npos;
    std::size_t length = 0;
    for (;;) {
      if (buffer.size() - have < (1 << 16)) buffer.resize(buffer.size() * 2 + (1 << 16));
      const ssize_t n = ::recv(fd, buffer.data() + have, buffer.size() - have, 0);
      if (n <= 0) return 0;
      have += static_cast<std::size_t>(n);
      if (headerEnd == std::string::npos) {
        const std::string_view head(buffer.data(), have);
        headerEnd = head.find("\r\n\r\n");
        if (headerEnd == std::string::npos) continue;
        if (head.compare(0, 12, "HTTP/1.1 200") != 0) return 0;
        const std::size_t field = head.find("Content-Length: ");
        if (field == std::string::npos || field > headerEnd) return 0;
        length = std::strtoul(buffer.data() + field + 16, nullptr, 10);
        headerEnd += 4;
      }
      if (have >= headerEnd + length) return length;
    }
  }

 private:
  int fd = -1;
  std::vector<char> buffer;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Scrape(benchmark::State& state, bool gzip) {
  const int modems = static_cast<int>(state.range(0));
  monitor::MetricsExporter exporter;
  Populate(exporter, modems);
  monitor::HttpServer server;
  exporter.ServeOn(server);
  plat::ListenAddress listen;
  std::string error;
  if (!plat::ParseListenAddress("127.0.0.1:0", &listen, &error) ||
      !server.Start(listen, nullptr, &error)) {
    state.SkipWithError(("cannot serve: " + error).c_str());
    return;
  }
  const std::string text = exporter.Text();
  const std::vector<FloorLine> lines = CutLines(text);
  std::string floorText;
  FormatFloor(lines, &floorText);
  if (floorText != text) {
    state.SkipWithError("the floor does not write the exposition's text");
    return;
  }
  Client client(server.Port());
  std::vector<double> scrapes;
  std::vector<double> floors;
  std::size_t wire = 0;
  bool scrapeFirst = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const auto start = std::chrono::steady_clock::now();
      if ((side == 0) == scrapeFirst) {
        wire = client.Get(gzip);
        scrapes.push_back(SecondsSince(start));
      } else {
        FormatFloor(lines, &floorText);
        benchmark::DoNotOptimize(floorText.data());
        floors.push_back(SecondsSince(start));
      }
    }
    scrapeFirst = !scrapeFirst;
    if (wire == 0) {
      state.SkipWithError("a scrape was not answered with 200");
      return;
    }
  }
  const double scrape = Median(scrapes);
  const double floor = Median(floors);
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["bytes_per_modem"] = static_cast<double>(text.size()) / modems;
  state.counters["wire_bytes"] = static_cast<double>(wire);
  state.counters["scrape_ms"] = scrape * 1e3;
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["ratio"] = floor > 0 ? scrape / floor : 0.0;
  state.SetLabel(static_cast<double>(text.size()) <= kBytesPerModemGoal * modems
                     ? "size within 1 KiB a modem"
                     : "size beyond 1 KiB a modem");
}

void ScrapePlain(benchmark::State& state) { Scrape(state, false); }
void ScrapeGzip(benchmark::State& state) { Scrape(state, true); }

BENCHMARK(ScrapePlain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScrapeGzip)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, kGoal); }
