#pragma once
// The page at / of the monitor's HTTP server: its name and version, and links to what it
// serves (/metrics, /-/healthy, /-/ready). Plain HTML with every text escaped, no script, no
// style sheet and nothing from another host. It is a handler like any other: a later web view
// puts its own at / in its place.
#include <string>
#include <vector>

namespace monitor {

class HttpServer;

struct LandingPage {
  std::string title = "savro-monitor";
  std::string version;
  std::string description = "Watches a fleet of modems and serves their figures to Prometheus.";
  struct Link {
    std::string path;
    std::string text;
  };
  std::vector<Link> links = {
      {"/metrics", "Metrics"}, {"/-/healthy", "Health"}, {"/-/ready", "Readiness"}};

  // The whole page.
  std::string Html() const;
  // Serves the page at / of `server` (before it starts).
  void ServeOn(HttpServer& server) const;
};

// `text` with &, <, >, " and ' written as character references.
std::string EscapeHtml(const std::string& text);

}  // namespace monitor
