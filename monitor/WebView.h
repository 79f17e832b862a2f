#pragma once
// The monitor's read-only web view (savro-monitor --web), on its one HTTP server beside
// /metrics and under the same web configuration:
//   /                              the fleet page
//   /modems/NAME                   one modem's page (NAME percent-encoded)
//   /assets/FILE                   the pages' scripts and style (built into the program)
//   /api/v1/modems                 every modem's state and figures (JSON)
//   /api/v1/modems/NAME            one modem, with its sparkline and ten-minute trend
//   /api/v1/modems/NAME/frame      the last frame's samples and decisions (JSON)
//   /api/v1/modems/NAME/frame.bin  the last frame's bytes, as the modem sent them
//   /api/v1/modems/NAME/samples.csv  its samples as the window exports them
//   /api/v1/events                 every modem's events (Server-Sent Events)
//   /api/v1/modems/NAME/events     one modem's events
// Documents are made in monitor/WebApi. Every answer carries a Content-Security-Policy that
// lets the pages take nothing but their own files, and X-Content-Type-Options: nosniff; the
// pages build their text with textContent, so a modem's name or reason is never markup.
//
// It follows the fleet as the collector's observer: each modem's frames, failures and changes
// go into its FleetState and, when a client follows the modem, out as an event.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "monitor/EventStream.h"
#include "monitor/FleetState.h"
#include "monitor/HttpServer.h"

namespace monitor {

struct WebViewOptions {
  std::string version;  // in /api/v1/modems; "": the build's
  EventStreamOptions events;
};

class WebView : public FleetObserver {
 public:
  // The policy of every answer.
  static constexpr char kContentSecurityPolicy[] =
      "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

  // `clock`: the wall time in milliseconds (WallClockMs unless a test gives another).
  explicit WebView(WebViewOptions options, std::function<std::int64_t()> clock = {});
  ~WebView() override;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Serves the pages and the API on `server` (before it starts); "/" becomes the fleet page,
  // whatever served it before.
  void ServeOn(HttpServer& server);

  void ModemAdded(const FleetModem& modem) override;
  void ModemRemoved(const std::string& name) override;
  void FrameTaken(const FleetModem& modem, const FrameRecord& record, bool repeated,
                  const unsigned char* bytes, std::size_t length) override;
  void FailureTaken(const FleetModem& modem, FailureReason reason, const std::string& why) override;
  void UpChanged(const FleetModem& modem, bool up) override;

  const FleetState& State() const { return state; }
  EventStream& Events() { return *events; }

 private:
  HttpResponse File(const std::string& name) const;
  HttpResponse ModemPage(const HttpRequest& request) const;
  HttpResponse Fleet() const;
  HttpResponse ModemApi(const HttpRequest& request);
  void Publish(const std::string& name);

  WebViewOptions options;
  FleetState state;
  std::unique_ptr<EventStream> events;
};

}
