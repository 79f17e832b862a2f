// The program: its arguments joined with single blanks are the command line that start-up
// parses, as one text. "--help" and "--version" alone are answered on standard output;
// "--replay DIR" as the first argument replays a folder of frames. Without a display to show
// the window on, one line on standard error says so (exit status 1).
#include <cstdio>
#include <cstring>

#include "SavroVersion.h"
#include "app/Recording.h"
#include "app/Startup.h"
#include "foundation/OutOfMemory.h"

namespace {

constexpr char kUsage[] =
    "Usage: savro [-a<address>]\n"
    "       savro --replay DIR\n"
    "Shows the live IQ constellation and EVM of a satellite modem and loads firmware into it.\n"
    "\n"
    "  -a<address>  the modem's host name or IP address, optionally with :port\n"
    "               (for example -a192.168.1.1 or -a127.0.0.1:2121); real-time\n"
    "               update starts at once\n"
    "  --replay DIR shows the frames saved in DIR (savro-monitor --save DIR, or any\n"
    "               *.bin files, in name order) one per second, without a modem\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n";

// The version of the build (SavroVersion.h; the About box keeps its own fixed text).
constexpr char kVersion[] = "savro " SAVRO_VERSION "\n";

constexpr char kNoDisplay[] =
    "savro: no display found (neither DISPLAY nor WAYLAND_DISPLAY names one that answers); "
    "run it from a desktop session or under a virtual display: xvfb-run -a savro";

}  // namespace

int main(int argc, char** argv) {
  InstallOutOfMemoryHandler();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  OpenDisplayOrExit(kNoDisplay);
  // Only as the first argument; any other command line keeps its meaning.
  if (argc >= 2 && std::strcmp(argv[1], "--replay") == 0) {
    if (argc != 3) {
      std::fputs(kUsage, stderr);
      return 1;
    }
    ReplayFolderAtStart = argv[2];
    return WinMain(GetModuleInstance(), nullptr, "", SW_SHOWDEFAULT);
  }
  const CStr commandLine = JoinArguments(argc, argv);
  return WinMain(GetModuleInstance(), nullptr, commandLine.buffer, SW_SHOWDEFAULT);
}
