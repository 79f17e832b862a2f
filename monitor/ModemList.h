#pragma once
// The modems file of the fleet collector: one modem a line,
//   ADDRESS [NAME] [user=USER]        # a comment runs to the end of the line
// separated by white space. A modem without a name is named by its address; names are
// unique, hold no white space, are valid UTF-8 without control characters (they become label
// values and JSON strings) and do not begin with "user="; the address is host, host:port or
// [v6]:port (port 1-65535). user=USER is the FTP user the modem is logged in as (its password,
// if any, comes from the credentials file, keyed by the modem's name); without it the
// settings' login. Blank and comment-only lines are skipped. A line that breaks these rules
// refuses the whole file, naming its line number.
#include <string>
#include <vector>

namespace monitor {

struct ModemEntry {
  std::string address;
  std::string name;
  std::string user{};  // empty: the settings' login
};

// The word that gives a modem's user.
inline constexpr char kUserPrefix[] = "user=";

// Parses the text of a modems file. False with "line N: what" in *error on the first bad line.
bool ParseModemList(const std::string& text, std::vector<ModemEntry>* out, std::string* error);

// Reads and parses the file at path. False with "PATH: line N: what" (or "PATH: cannot read")
// in *error.
bool ReadModemList(const std::string& path, std::vector<ModemEntry>* out, std::string* error);

// The modems named on the command line: each address, named by itself. False with *error when
// two are the same, or one is no name (as above).
bool ModemsFromAddresses(const std::vector<std::string>& addresses, std::vector<ModemEntry>* out,
                         std::string* error);

}
