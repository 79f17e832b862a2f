// The command line as text: joining the arguments and finding the address after "-a".
#include "app/CommandLine.h"

CStr JoinArguments(int argc, const char* const* argv) {
  CStr line;
  for (int k = 1; k < argc; ++k) {
    if (k > 1) line += " ";
    line += argv[k];
  }
  return line;
}

int ParseCommandLine(CStr& text) {
  if (text.Find("\"") == 0) text = text.Right(text.length - 1);
  if (text.Find("\"") == text.length - 1) text = text.Left(text.length - 1);
  const int p = text.Find("-a");
  if (p == -1 || text.length < p + 2) return 0;
  text = text.Right(text.length - p - 2);
  const int blank = text.Find(" ");
  if (blank != -1) text = text.Left(blank);
  return text.length > 0 ? 1 : 0;
}
