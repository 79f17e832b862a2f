// The web view on a server of the test's own, fed the frames of tests/data as the collector
// would feed it, and read by curl and python3's JSON parser as a browser and a script read it:
// its paths, the headers that lock the pages down, the API's documents beside the analysis of
// the same frame, the downloads, and the events.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HttpTestSupport.h"
#include "analysis/Diagnosis.h"
#include "analysis/FrameAnalysis.h"
#include "analysis/FrameExport.h"
#include "link/FrameDecode.h"
#include "monitor/FrameDecoder.h"
#include "monitor/LineFormat.h"
#include "monitor/WebView.h"
#include "tests/dialogs/TempDir.h"

using monitor::FleetModem;
using monitor::HttpServer;
using monitor::WebView;

namespace {

// A modem name that is also live HTML. It must come through the JSON unchanged, work as a path
// segment, and never break a page or a header.
constexpr char kHostile[] = "<img src=x onerror=alert(1)>";
// The same name percent-encoded for a URL; the two constants must be changed together, or the
// requests will name a modem that the fixture has not added.
constexpr char kHostilePath[] = "%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E";

// A missing sample gives an empty string rather than a failure here, so a wrong name shows up
// later, in the test that uses the bytes.
std::string SampleFrame(const char* name) {
  std::ifstream in(std::string(SAVRO_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a view and a server together and plays the collector's part by calling the view directly.
// The constructor registers the view's paths before the server starts, so the first request
// already finds them. The tests then drive the view through Frame, FailureTaken and ModemRemoved
// and read the results over HTTP.
struct Fixture {
  Fixture() {
    view.ServeOn(server);
    plat::ListenAddress address;
    std::string why;
    // Port 0 lets the system pick a free port, so tests can run side by side. The real port is
    // known only after Start, which is why Url asks the server for its address.
    EXPECT_TRUE(plat::ParseListenAddress("127.0.0.1:0", &address, &why)) << why;
    EXPECT_TRUE(server.Start(address, nullptr, &why)) << why;
    for (const FleetModem& m : modems) view.ModemAdded(m);
    // Only north is marked up. The other modems keep up as false even after a frame is taken,
    // which the fleet document test relies on.
    view.UpChanged(modems[0], true);
  }
  // Stopping here, before any member is destroyed, keeps a late request from reaching a view or a
  // clock that is already gone.
  ~Fixture() { server.Stop(); }

  // The modem's next frame: the sample frame's bytes, decoded as the collector decodes them.
  monitor::FrameRecord Frame(const FleetModem& modem, const std::string& bytes) {
    monitor::FrameRecord record;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_TRUE(decoder.Decode(data, bytes.size(), &record));
    record.modem = modem.name;
    // The count is shared by all the modems, so the first frame of a second modem is number 2, not
    // 1.
    record.frame = ++frames;
    // The view's clock moves with the frame, one second for each: frame 2 is stamped kStartMs +
    // 2000, and the view then sees exactly that time as now.
    record.timeMs = now = kStartMs + frames * 1000;
    view.FrameTaken(modem, record, false, data, bytes.size());
    return record;
  }
  std::string Url(const std::string& path) const { return "http://" + server.Address() + path; }

  // What python3 prints of the JSON document at `path`, read by `program` (its `o`).
  std::string Python(const std::string& path, const std::string& program) {
    // With -f curl exits with an error on an HTTP error status, so an error document is caught
    // here and not handed to the program as if it were the answer.
    const CurlResult got = Curl({"-sf", Url(path)});
    EXPECT_EQ(got.status, 0) << path;
    const std::string file = dir.path + "/document.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // python3 opens it.
    std::ofstream(file) << got.out;
    std::string out;
    ChildProcess python({"/usr/bin/python3", "-c",
                         "import json, sys\no = json.load(open(sys.argv[1]))\n" + program, file});
    EXPECT_EQ(python.Finish(&out, 20000), 0) << program << "\n" << got.out.substr(0, 400);
    return out;
  }

  TempDir dir;
  std::vector<FleetModem> modems = {
      {"north", "10.0.0.1:21"}, {"south", "10.0.0.2:21"}, {kHostile, "10.0.0.3:21"}};
  // Declared ahead of view, which is built from it: members are initialised in the order of their
  // declaration. The version is the one the fleet document must repeat.
  monitor::WebViewOptions options{"9.9.9", {}};
  static constexpr std::int64_t kStartMs = 1'797'000'000'000;
  std::int64_t now = kStartMs;
  // The clock is read through the fixture at each call, so a change to now takes effect at once.
  // The lambda holds this, so a Fixture must not be copied or moved.
  WebView view{options, [this] { return now; }};
  HttpServer server;
  monitor::FrameDecoder decoder{false};
  long frames = 0;
};

// Finds a header in a response printed by curl -i. The line break in front of the key stops a
// match inside a longer name, and the match is case-sensitive. An absent header gives an empty
// string, which fails any comparison with a real value.
std::string Header(const CurlResult& result, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const std::size_t at = result.out.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  return result.out.substr(start, result.out.find("\r\n", start) - start);
}

int Status(const CurlResult& result) {
  // The prefix is nine characters long, so the number starts at offset 9 and atoi stops at the
  // space after it. Anything else, such as no response at all, gives 0.
  return result.out.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(result.out.c_str() + 9) : 0;
}

// The statuses depend on the setup: north and the hostile modem have a frame, while south is known
// but has none, so its frame is a 404 although its name exists. Unknown names under /modems/
// answer with an HTML page, those under /api/v1/ and /assets/ with JSON.
TEST(WebView, ServesItsPathsLockedDown) {
  Fixture f;
  f.Frame(f.modems[0], SampleFrame("rdx-7310-qpsk.bin"));
  f.Frame(f.modems[2], SampleFrame("ptv-mz-16qam.bin"));
  const struct {
    std::string path;
    int status;
    const char* type;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/assets/style.css", 200, "text/css; charset=utf-8"},
      {"/assets/fleet.js", 200, "text/javascript; charset=utf-8"},
      {"/assets/modem.js", 200, "text/javascript; charset=utf-8"},
      {"/assets/common.js", 200, "text/javascript; charset=utf-8"},
      {"/assets/palette.js", 200, "text/javascript; charset=utf-8"},
      {"/assets/missing.js", 404, "application/json; charset=utf-8"},
      {"/assets/..%2Fstyle.css", 404, "application/json; charset=utf-8"},
      {"/assets/sub/style.css", 404, "application/json; charset=utf-8"},
      {"/modems/north", 200, "text/html; charset=utf-8"},
      {std::string("/modems/") + kHostilePath, 200, "text/html; charset=utf-8"},
      {"/modems/nobody", 404, "text/html; charset=utf-8"},
      {"/modems/north/frame", 404, "text/html; charset=utf-8"},
      {"/modems/", 404, "text/html; charset=utf-8"},
      {"/api/v1/modems", 200, "application/json; charset=utf-8"},
      {"/api/v1/modems/north", 200, "application/json; charset=utf-8"},
      {"/api/v1/modems/north/frame", 200, "application/json; charset=utf-8"},
      {"/api/v1/modems/north/frame.bin", 200, "application/octet-stream"},
      {"/api/v1/modems/north/samples.csv", 200, "text/csv; charset=utf-8"},
      {std::string("/api/v1/modems/") + kHostilePath + "/frame", 200,
       "application/json; charset=utf-8"},
      {"/api/v1/modems/south/frame", 404, "application/json; charset=utf-8"},
      {"/api/v1/modems/nobody", 404, "application/json; charset=utf-8"},
      {"/api/v1/modems/north/other", 404, "application/json; charset=utf-8"},
      {"/api/v1/modems/", 404, "application/json; charset=utf-8"},
      {"/api/v2/modems", 404, "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    // Without --path-as-is curl tidies dot segments itself, and the server would not see the path
    // as written in the table.
    const CurlResult result = Curl({"-si", "--path-as-is", f.Url(c.path)});
    EXPECT_EQ(Status(result), c.status) << c.path;
    EXPECT_EQ(Header(result, "Content-Type"), c.type) << c.path;
    // The one plain text 404, /api/v2/modems, lies outside the view's own paths, so the view's
    // headers are not asked of it. Every other answer must carry them, the 404s included.
    if (c.status == 404 && std::string(c.type).rfind("text/plain", 0) == 0) continue;
    EXPECT_EQ(Header(result, "Content-Security-Policy"), WebView::kContentSecurityPolicy) << c.path;
    EXPECT_EQ(Header(result, "X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_EQ(Header(result, "X-Frame-Options"), "DENY") << c.path;
  }
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    for (const char* path : {"/", "/api/v1/modems", "/api/v1/modems/north/frame"}) {
      const CurlResult result = Curl({"-si", "-X", method, f.Url(path)});
      EXPECT_EQ(Status(result), 405) << method << " " << path;
    }
  }
  // The option -I sends a HEAD request, which must be answered like a GET and not refused with the
  // methods above.
  const CurlResult head = Curl({"-si", "-I", f.Url("/api/v1/modems")});
  EXPECT_EQ(Status(head), 200);
  // The pages hold no script or style of their own: everything is a file of the view's.
  for (const char* page : {"/", "/modems/north", "/modems/nobody"}) {
    const std::string html = Curl({"-s", f.Url(page)}).out;
    EXPECT_EQ(html.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(html.find("style="), std::string::npos) << page;
    EXPECT_EQ(html.find("<style"), std::string::npos) << page;
    // The two adjacent literals join into one string, an inline click handler.
    EXPECT_EQ(html.find("on"
                        "click="),
              std::string::npos)
        << page;
    EXPECT_EQ(html.find("http"), std::string::npos) << page << ": nothing from another host";
  }
}

// The modems come back sorted by name and not in the order they were added: '<' sorts before the
// letters, so the hostile name is first. The fields state and up are separate: the hostile modem
// has state "up" from its frame, yet up is false because UpChanged was called for north alone. Its
// unmodulated frame has no EVM, which is written as null rather than as a number.
TEST(WebView, TheFleetDocumentHasEveryModemByTheMetricsNames) {
  Fixture f;
  const monitor::FrameRecord north = f.Frame(f.modems[0], SampleFrame("rdx-7310-qpsk.bin"));
  f.Frame(f.modems[2], SampleFrame("ptv-380-none.bin"));
  // South never had a frame, so its model, modulation and frame number stay null while the failure
  // is counted and its reason is given.
  f.view.FailureTaken(f.modems[1], monitor::FailureReason::kRefused, "connection refused");
  const std::string out =
      f.Python("/api/v1/modems",
               "print(o['api'], o['version'])\n"
               "for m in o['modems']:\n"
               "  print(json.dumps([m['modem'], m['state'], m['up'], m['reason'],"
               " m['reason_text'], m['model'], m['modulation'], m['evm_db'],"
               " m['frame'], m['failures_last_hour'],"
               " len(m['sparkline']['evm_db'])]))\n");
  // The expected text is formatted by the function that formats JSON numbers, so the comparison
  // does not hang on the count of digits. The sparkline has 60 places whether or not there are
  // frames to fill them.
  const std::string evm = monitor::JsonNumber(north.evmDb);
  EXPECT_EQ(out,
            "v1 9.9.9\n"
            "[\"<img src=x onerror=alert(1)>\", \"up\", false, null, null, \"PTV-380\", \"NONE\","
            " null, 2, 0, 60]\n"
            "[\"north\", \"up\", true, null, null, \"RDX-7310\", \"QPSK\", " +
                evm +
                ", 1, 0, 60]\n"
                "[\"south\", \"failing\", false, \"refused\", \"connection refused\", null, null,"
                " null, null, 1, 60]\n");
  const std::string detail = f.Python(
      "/api/v1/modems/north",
      "print(o['modem'], o['figures']['evm_pct'], len(o['trend']['time_ms']), o['trend']['evm_db'][0],"
      " o['sparkline']['step_ms'], o['diagnosis'])");
  double evmPct = 0;
  for (const auto& [name, value] : north.figures) {
    if (name == "evm_pct") evmPct = value;
  }
  char rounded[32];
  // The trend carries EVM rounded to four decimals, and Python prints a float without trailing
  // zeros. So -25.1230, for example, has to be compared as -25.123.
  std::snprintf(rounded, sizeof rounded, "%.4f", north.evmDb);
  std::string shortEvm = rounded;
  while (shortEvm.back() == '0') shortEvm.pop_back();
  EXPECT_EQ(detail, "north " + monitor::JsonNumber(evmPct) + " 1 " + shortEvm + " 10000 " +
                        north.diagnosis + "\n");
}

// The frame as JSON is the analysis of the very bytes: the samples, the estimator's decisions
// (those of the CSV), the constellation's points and reference power, and every figure.
TEST(WebView, TheFrameDocumentIsTheAnalysisOfItsBytes) {
  // The expected values are worked out here from the raw bytes with the analysis functions,
  // without going through the view, so an error in the view's decoding or its JSON cannot hide on
  // both sides.
  Fixture f;
  const std::string bytes = SampleFrame("ptv-mz-16qam.bin");
  f.Frame(f.modems[0], bytes);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const int format = FrameFormatCode(data, static_cast<int>(bytes.size()));
  const EvmReference* reference = FrameReference(format);
  ASSERT_NE(reference, nullptr);
  std::vector<double> iv(1024), qv(1024);
  for (int k = 0; k < 1024; ++k) {
    iv[k] = data[2 * k];
    qv[k] = data[2 * k + 1];
  }
  const FrameFigures figures = AnalyseFrame(format, iv.data(), qv.data(), 1024);
  // One sample stands for the 1024 decisions; the document's entry 7 must be the same ideal point,
  // to four decimals.
  const IdealPoint decided = IdealPointOfSample(*reference, iv[7], qv[7]);
  const std::string out = f.Python(
      "/api/v1/modems/north/frame",
      "print(o['modem'], o['frame'], o['model'], o['modulation'], o['has_constellation'])\n"
      "print(len(o['samples']['i']), o['samples']['i'][7], o['samples']['q'][7])\n"
      "print('%.4f %.4f %d' % (o['decisions']['i'][7], o['decisions']['q'][7],"
      " len(o['decisions']['q'])))\n"
      "print('%d %.4f' % (len(o['points']['i']), o['power']))\n"
      "print(repr(o['figures']['evm_pct']), o['figures']['i_offset_text'], o['diagnosis'])\n");
  std::vector<std::string> lines;
  // Each print ends its line with a line break, so the search finds an end for every line and the
  // loop finishes at the end of the output.
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  // This has to stop the test, as the checks below index all five lines.
  ASSERT_EQ(lines.size(), 5u) << out;
  EXPECT_EQ(lines[0], "north 1 PTV-Mz 16QAM True");
  EXPECT_EQ(lines[1], "1024 " + std::to_string(data[14]) + " " + std::to_string(data[15]));
  char expected[96];
  std::snprintf(expected, sizeof expected, "%.4f %.4f 1024", decided.i, decided.q);
  EXPECT_EQ(lines[2], expected);
  char power[64];
  std::snprintf(power, sizeof power, "%zu %.4f", IdealPoints(*reference).size(), reference->power);
  EXPECT_EQ(lines[3], power);
  // Python's repr gives the shortest text that reads back as the same double, so this also pins
  // that the figure travels at full precision and not rounded like the trend.
  EXPECT_EQ(lines[4], monitor::JsonNumber(figures.evmPct) + " " +
                          OffsetText(figures, figures.iErrorMean, figures.iErrorSpread) + " " +
                          DiagnoseFrame(figures));
}

TEST(WebView, TheDownloadsAreTheFramesBytesAndTheWindowsCsv) {
  Fixture f;
  const std::string bytes = SampleFrame("rdx-7310-8psk.bin");
  const monitor::FrameRecord record = f.Frame(f.modems[2], bytes);
  const std::string base = std::string("/api/v1/modems/") + kHostilePath;
  const CurlResult bin = Curl({"-si", f.Url(base + "/frame.bin")});
  // Characters such as '<', a space, '=' and the parentheses each become an underscore in the
  // suggested file name, so a modem's name cannot end the quoted string or add to the header.
  EXPECT_EQ(Header(bin, "Content-Disposition"),
            "attachment; filename=\"_img_src_x_onerror_alert_1__-frame-" +
                std::to_string(record.frame) + ".bin\"");
  // Asked again without -i, so that the output is the body alone and can be compared with the
  // frame byte for byte.
  EXPECT_EQ(Curl({"-s", f.Url(base + "/frame.bin")}).out, bytes);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  EXPECT_EQ(Curl({"-s", f.Url(base + "/samples.csv")}).out,
            SamplesCsv(data, length, FrameFormatCode(data, length)));
  // savro-evm reads the download as it reads a frame saved from the modem.
  const std::string path = f.dir.path + "/frame.bin";
  std::ofstream(path, std::ios::binary) << Curl({"-s", f.Url(base + "/frame.bin")}).out;
  ChildProcess evm({BuiltProgram("tools/savro-evm"), path});
  std::string line;
  ASSERT_EQ(evm.Finish(&line, 20000), 0);
  EXPECT_NE(line.find("\tRDX-7310\t8PSK\t"), std::string::npos) << line;
}

// Both streams are opened and have received their first lines before anything happens. Events sent
// before a stream is connected could be missed, so the waits must stay ahead of the first frame.
TEST(WebView, EventsTellEachFrameFailureAndRemoval) {
  Fixture f;
  StreamingGet all("127.0.0.1", f.server.Port(), "/api/v1/events");
  StreamingGet north("127.0.0.1", f.server.Port(), "/api/v1/modems/north/events");
  ASSERT_TRUE(all.ReadUntil("retry: 2000\n\n", 5000));
  ASSERT_TRUE(north.ReadUntil("retry: 2000\n\n", 5000));
  // The stream's text is wrapped in a CurlResult only so that Header can search it; the 0 is a
  // filler for the exit status.
  EXPECT_EQ(Header(CurlResult{0, all.Received()}, "Content-Security-Policy"),
            WebView::kContentSecurityPolicy);
  f.Frame(f.modems[0], SampleFrame("rdx-7310-qpsk.bin"));
  f.view.FailureTaken(f.modems[1], monitor::FailureReason::kTimeout, "timed out");
  f.view.ModemRemoved("south");
  // The removal is the last of the three events, so once it has arrived the earlier ones must
  // already be in the text, and their order can be checked by position.
  ASSERT_TRUE(all.ReadUntil("event: removed\ndata: {\"modem\":\"south\"}\n\n", 5000))
      << all.Received();
  const std::string& a = all.Received();
  const std::size_t frame = a.find("event: modem\ndata: {\"modem\":\"north\"");
  const std::size_t failure = a.find("\"state\":\"failing\",\"up\":false,\"reason\":\"timeout\"");
  ASSERT_NE(frame, std::string::npos) << a;
  ASSERT_NE(failure, std::string::npos) << a;
  EXPECT_LT(frame, failure);
  EXPECT_NE(a.find("\"frame\":1,"), std::string::npos);
  // north's own stream has north's events alone.
  f.Frame(f.modems[0], SampleFrame("rdx-7310-qpsk.bin"));
  // This frame is sent after south's failure and removal. When it has arrived, an event of south's
  // wrongly sent to this stream would already be there, so finding none means something.
  ASSERT_TRUE(north.ReadUntil("\"frame\":2,", 5000)) << north.Received();
  EXPECT_EQ(north.Received().find("south"), std::string::npos);
  EXPECT_EQ(Status(Curl({"-si", f.Url("/api/v1/modems/south")})), 404) << "removed";
}

}
