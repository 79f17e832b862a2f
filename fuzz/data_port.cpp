// The argument of PORT and EPRT. The first byte chooses the command (even: PORT, odd: EPRT),
// the rest up to a zero byte is the argument. An address that parses must come back the same
// through the command the client would send for it, and the port must be one a socket can have.
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/ftp/DataPort.h"

using plat::NetAddress;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool extended = (data[0] & 1) != 0;
  const std::string argument = fuzz::Text(data + 1, size - 1);
  NetAddress parsed;
  if (!plat::ParseDataPort(argument.c_str(), extended, &parsed)) return 0;
  FUZZ_CHECK(parsed.Port() >= 0 && parsed.Port() <= 65535);
  if (extended) FUZZ_CHECK(parsed.Port() >= 1);
  if (!extended) FUZZ_CHECK(!parsed.IsV6());

  // An IPv4-mapped address is an IPv4 peer's, sent with PORT as the IPv4 address inside it.
  char host[64];
  FUZZ_CHECK(parsed.HostText(host, sizeof host));
  const bool mapped =
      parsed.IsV6() && std::strncmp(host, "::ffff:", 7) == 0 && std::strchr(host, '.') != nullptr;
  char command[128];
  FUZZ_CHECK(plat::FormatDataPortCommand(parsed, command, sizeof command));
  const bool eprt = std::strncmp(command, "EPRT ", 5) == 0;
  FUZZ_CHECK(eprt || std::strncmp(command, "PORT ", 5) == 0);
  FUZZ_CHECK(eprt == (parsed.IsV6() && !mapped));
  NetAddress again;
  FUZZ_CHECK(plat::ParseDataPort(command + 5, eprt, &again));
  FUZZ_CHECK(again.Port() == parsed.Port());
  if (mapped) {
    char inside[64];
    FUZZ_CHECK(again.HostText(inside, sizeof inside) && std::strcmp(inside, host + 7) == 0);
  } else {
    FUZZ_CHECK(again.SameHost(parsed));
  }
  return 0;
}
