/*
 * Builds one HTML page from the struct's texts and registers it with the HTTP server for "/". The
 * page is rendered once, when ServeOn runs, and each request is answered with a copy, so texts and
 * links changed after that call don't show.
 */
#include "monitor/LandingPage.h"

#include "monitor/HttpServer.h"

namespace monitor {

// Works in one pass over the input, so the & of a reference just written is not escaped again:
// "<b" gives "&lt;b".
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string LandingPage::Html() const {
  const std::string name = EscapeHtml(title);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + name +
      "</title>\n</head>\n<body>\n<h1>" + name + "</h1>\n<p>" + EscapeHtml(description) +
      "</p>\n<p>Version " + EscapeHtml(version) + "</p>\n<ul>\n";
  for (const Link& link : links) {
    html +=
        "<li><a href=\"" + EscapeHtml(link.path) + "\">" + EscapeHtml(link.text) + "</a></li>\n";
  }
  html += "</ul>\n</body>\n</html>\n";
  return html;
}

void LandingPage::ServeOn(HttpServer& server) const {
  server.Handle("/", [page = Html()](const HttpRequest&) {
    HttpResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = page;
    return response;
  });
}

}  // namespace monitor
