#pragma once
// The modems file of the fleet collector: one modem a line,
//   ADDRESS [NAME]        # a comment runs to the end of the line
// separated by white space. A modem without a name is named by its address; names are
// unique, hold no white space and are valid UTF-8 without control characters (they become
// label values and JSON strings); the address is host, host:port or [v6]:port (port 1-65535).
// Blank and comment-only lines are skipped. A line that breaks these rules refuses the whole
// file, naming its line number.
#include <string>
#include <vector>

namespace monitor {

struct ModemEntry {
  std::string address;
  std::string name;
};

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
