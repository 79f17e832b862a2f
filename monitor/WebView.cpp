/*
 * Keeps a live picture of the modems and answers HTTP requests from it. The observer callbacks
 * write each change into the shared FleetState first and then call Publish, which reads the modem
 * back from that state to build its event, so the order of the two steps matters. Requests take
 * the other path: ServeOn binds routes to handlers that look the modem up in the same state and
 * wrap a page, a JSON document or a download in an answer. Answers made here get their protective
 * headers from Secure, either through Answer or, for event streams, by a direct call.
 */
#include "monitor/WebView.h"

#include <cstring>

#include "analysis/FrameExport.h"
#include "link/FrameDecode.h"
#include "monitor/WebApi.h"
#include "monitor/WebAssets.h"
#include "SavroVersion.h"

namespace monitor {

namespace {

// The headers of every answer of the web view.
void Secure(HttpResponse* response, const char* cache) {
  response->headers.emplace_back("Content-Security-Policy", WebView::kContentSecurityPolicy);
  response->headers.emplace_back("X-Content-Type-Options", "nosniff");
  response->headers.emplace_back("Referrer-Policy", "no-referrer");
  response->headers.emplace_back("X-Frame-Options", "DENY");
  // A Cache-Control the response already has is kept, since a second one could contradict it; the
  // caller's value is only the default.
  bool hasCache = false;
  for (const auto& [name, value] : response->headers)
    hasCache = hasCache || name == "Cache-Control";
  if (!hasCache) response->headers.emplace_back("Cache-Control", cache);
}

HttpResponse Answer(int status, const char* type, std::string body, const char* cache) {
  HttpResponse response;
  response.status = status;
  response.contentType = type;
  response.body = std::move(body);
  Secure(&response, cache);
  return response;
}

HttpResponse Json(std::string body) {
  return Answer(200, "application/json; charset=utf-8", std::move(body), "no-store");
}

// The text goes into the JSON unescaped, so pass only fixed wording without quotes or backslashes,
// never part of a request.
HttpResponse NotFound(const char* what) {
  return Answer(404, "application/json; charset=utf-8", std::string("{\"error\":\"") + what + "\"}",
                "no-store");
}

// A file name of the modem's own for a download: its letters, digits, '.', '-' and '_', the
// rest '_' (so that nothing of the name can break the header), and the frame's number.
std::string DownloadName(const std::string& modem, long frame, const char* extension) {
  // Works byte by byte, so a character of two UTF-8 bytes becomes two underscores. For example,
  // "lab/rx 1" with frame 12 and "bin" gives "lab_rx_1-frame-12.bin".
  std::string safe;
  for (const char c : modem) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    safe += plain ? c : '_';
  }
  // An empty name or a leading dot gets an underscore in front, so the saved file is not a hidden
  // one: ".a" becomes "_.a".
  if (safe.empty() || safe[0] == '.') safe.insert(0, "_");
  return safe + "-frame-" + std::to_string(frame) + "." + extension;
}

HttpResponse Download(const std::string& modem, const ModemFrame& frame, const char* type,
                      const char* extension, std::string body) {
  HttpResponse response = Answer(200, type, std::move(body), "no-store");
  response.headers.emplace_back(
      "Content-Disposition",
      "attachment; filename=\"" + DownloadName(modem, frame.record.frame, extension) + "\"");
  return response;
}

}  // namespace

// Compares whole names with the built-in table and never opens a file, so a name such as "../x"
// can match nothing but an identical entry. The result points into that table; nullptr means no
// such asset.
const WebAsset* FindWebAsset(const std::string& name) {
  for (std::size_t k = 0; k < kWebAssetCount; ++k) {
    if (name == kWebAssets[k].name) return &kWebAssets[k];
  }
  return nullptr;
}

const char* WebAssetType(const std::string& name) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
  };
  for (const auto& t : kTypes) {
    // The size test comes first because the subtraction would wrap around for a name shorter than
    // the extension. A name that is only ".css" falls through to the general type.
    const std::size_t n = std::strlen(t.extension);
    if (name.size() > n && name.compare(name.size() - n, n, t.extension) == 0) return t.type;
  }
  return "application/octet-stream";
}

// Members are initialised in the order the class declares them, so options must stay declared
// before events, which is built from it after o has been moved from.
WebView::WebView(WebViewOptions o, std::function<std::int64_t()> clock)
    : options(std::move(o)),
      state(std::move(clock)),
      events(std::make_unique<EventStream>(options.events)) {
  if (options.version.empty()) options.version = SAVRO_VERSION;
}

WebView::~WebView() = default;

// The handlers capture this, so the view must outlive every request the server may still pass to
// them.
void WebView::ServeOn(HttpServer& server) {
  server.Handle("/", [this](const HttpRequest&) { return File("fleet.html"); });
  server.HandlePrefix("/assets/", [this](const HttpRequest& request) {
    if (request.rest.find('/') != std::string::npos) return NotFound("no such file");
    return File(PercentDecoded(request.rest));
  });
  server.HandlePrefix("/modems/",
                      [this](const HttpRequest& request) { return ModemPage(request); });
  server.Handle("/api/v1/modems", [this](const HttpRequest&) { return Fleet(); });
  server.HandlePrefix("/api/v1/modems/",
                      [this](const HttpRequest& request) { return ModemApi(request); });
  server.Handle("/api/v1/events", [this](const HttpRequest&) {
    // Subscribe builds this response itself, bypassing Answer, so the headers have to be added
    // here.
    HttpResponse response = events->Subscribe("");
    Secure(&response, "no-store");
    return response;
  });
}

HttpResponse WebView::File(const std::string& name) const {
  const WebAsset* asset = FindWebAsset(name);
  if (asset == nullptr) return NotFound("no such file");
  // The body is built from pointer and size, so an image with zero bytes in it is not cut short.
  // With no-cache a browser may store the file but must revalidate it before reuse.
  return Answer(200, WebAssetType(name),
                std::string(reinterpret_cast<const char*>(asset->bytes), asset->size), "no-cache");
}

HttpResponse WebView::ModemPage(const HttpRequest& request) const {
  ModemView modem;
  // The slash is looked for before decoding, so a modem name containing one still works when sent
  // as %2F. The filled modem is not used; the lookup only tells whether the name exists.
  if (request.rest.empty() || request.rest.find('/') != std::string::npos ||
      !state.Modem(PercentDecoded(request.rest), &modem)) {
    HttpResponse page = File("missing.html");
    // File answers 200 for a page it finds, so the status is replaced here.
    page.status = 404;
    return page;
  }
  return File("modem.html");
}

HttpResponse WebView::Fleet() const {
  std::vector<Sparkline> sparklines;
  const std::vector<ModemView> modems = state.Modems(&sparklines);
  return Json(FleetJson(modems, sparklines, state.Now(), options.version));
}

HttpResponse WebView::ModemApi(const HttpRequest& request) {
  // The path is split before the name is decoded: "a%2Fb/frame" gives the modem "a/b" and the
  // document "frame". Without a slash, or with nothing after it, the modem's details are served.
  const std::size_t slash = request.rest.find('/');
  const std::string name = PercentDecoded(request.rest.substr(0, slash));
  const std::string what = slash == std::string::npos ? "" : request.rest.substr(slash + 1);
  ModemView modem;
  if (name.empty() || !state.Modem(name, &modem)) return NotFound("no such modem");
  if (what.empty()) {
    // The time is read once, so the trend and the document built from it refer to the same moment.
    const std::int64_t now = state.Now();
    std::vector<TrendPoint> trend;
    Sparkline sparkline;
    (void)state.Trend(name, now, &trend, &sparkline);
    return Json(ModemDetailJson(modem, trend, sparkline, now));
  }
  if (what == "events") {
    HttpResponse response = events->Subscribe(name);
    Secure(&response, "no-store");
    return response;
  }
  // Checked before the frame is fetched, so a misspelt document is reported as such even for a
  // modem that has no frame yet.
  const bool known = what == "frame" || what == "frame.bin" || what == "samples.csv";
  if (!known) return NotFound("no such document");
  ModemFrame frame;
  if (!state.LastFrame(name, &frame)) return NotFound("no frame yet");
  if (what == "frame") return Json(FrameJson(name, frame));
  if (what == "frame.bin") {
    return Download(name, frame, "application/octet-stream", "bin",
                    std::string(reinterpret_cast<const char*>(frame.bytes.data()), frame.length));
  }
  const int length = static_cast<int>(frame.length);
  return Download(
      name, frame, "text/csv; charset=utf-8", "csv",
      SamplesCsv(frame.bytes.data(), length, FrameFormatCode(frame.bytes.data(), length)));
}

void WebView::Publish(const std::string& name) {
  // Asked first to spare building an event nobody would receive.
  if (!events->Followed(name)) return;
  auto event = std::make_shared<std::string>();
  // The event text is made inside the callback, from the modem as the state holds it; if the modem
  // is no longer there, nothing is sent.
  if (!state.With(name, [&](const ModemView& modem) { *event = ModemEvent(modem); })) return;
  events->Publish(name, event);
}

void WebView::ModemAdded(const FleetModem& modem) {
  state.ModemAdded(modem);
  Publish(modem.name);
}

void WebView::ModemRemoved(const std::string& name) {
  state.ModemRemoved(name);
  // Publish cannot serve here: it looks the modem up in the state, which has just dropped it, so
  // the event is made from the name alone.
  if (events->Followed(name)) {
    events->Publish(name, std::make_shared<const std::string>(RemovedEvent(name)));
  }
}

void WebView::FrameTaken(const FleetModem& modem, const FrameRecord& record, bool repeated,
                         const unsigned char* bytes, std::size_t length) {
  state.FrameTaken(modem, record, repeated, bytes, length);
  Publish(modem.name);
}

void WebView::FailureTaken(const FleetModem& modem, FailureReason reason, const std::string& why) {
  state.FailureTaken(modem, reason, why);
  Publish(modem.name);
}

void WebView::UpChanged(const FleetModem& modem, bool up) {
  state.UpChanged(modem, up);
  Publish(modem.name);
}

}
