// The per-frame lines: TSV columns in their order, JSON lines that a JSON parser reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ChildProcess.h"
#include "monitor/LineFormat.h"

using monitor::FrameRecord;
using monitor::LineColumns;

namespace {

// Sends one fixed frame record through the monitor's TSV and JSON formatters and compares the text
// they return. Each test changes its own copy of that record, so the order of the tests does not
// matter. The JSON number and string encoders are also tried alone, and at the end Python's parser
// reads a whole line made of awkward values.
const double kInf = std::numeric_limits<double>::infinity();

// The maximum is infinite so that the stats columns and fields meet a value without digits.
// haveStats is left for the tests to set.
FrameRecord Record() {
  FrameRecord r;
  r.timeMs = 1797806239123;  // 2026-12-20T22:37:19.123Z
  r.modem = "hub-3";
  r.frame = 7;
  r.model = "RDX-7310";
  r.modulation = "QPSK";
  r.evmDb = 29.87312;
  r.evmMinDb = 28.5;
  r.evmMaxDb = kInf;
  r.evmMeanDb = 29.25;
  return r;
}

TEST(LineFormat, TsvColumnsInTheirOrder) {
  FrameRecord r = Record();
  const struct {
    LineColumns columns;
    bool stats;
    const char* header;
    const char* line;
  } cases[] = {
      {{false, false, false}, false, "frame\tmodel\tmodulation\tevm", "7\tRDX-7310\tQPSK\t29.8731"},
      {{true, false, false},
       false,
       "time\tframe\tmodel\tmodulation\tevm",
       "2026-12-20T22:37:19.123Z\t7\tRDX-7310\tQPSK\t29.8731"},
      {{false, true, false},
       false,
       "modem\tframe\tmodel\tmodulation\tevm",
       "hub-3\t7\tRDX-7310\tQPSK\t29.8731"},
      {{true, true, true},
       true,
       "time\tmodem\tframe\tmodel\tmodulation\tevm\tmin\tmax\tmean",
       "2026-12-20T22:37:19.123Z\thub-3\t7\tRDX-7310\tQPSK\t29.8731\t28.5000\tinf\t29.2500"},
  };
  for (const auto& c : cases) {
    // TSV keeps four decimals, so 29.87312 is cut to 29.8731 and 28.5 is padded to 28.5000.
    r.haveStats = c.stats;
    EXPECT_EQ(monitor::TsvHeader(c.columns), c.header);
    EXPECT_EQ(monitor::TsvLine(r, c.columns), c.line);
  }
}

TEST(LineFormat, TsvEvmFieldForNoneIdealAndNoConstellation) {
  FrameRecord r = Record();
  const struct {
    const char* modulation;
    double evm;
    const char* field;
  } cases[] = {{"NONE", 12.0, "-"}, {"QPSK", kInf, "inf"}, {"8QAM", -1.0, "-1.0000"}};
  for (const auto& c : cases) {
    r.modulation = c.modulation;
    r.evmDb = c.evm;
    // With the default columns the EVM comes last, after the last tab. NONE gives a dash whatever
    // the number is, here 12.0.
    const std::string line = monitor::TsvLine(r, {});
    EXPECT_EQ(line.substr(line.rfind('\t') + 1), c.field) << c.modulation;
  }
}

TEST(LineFormat, JsonLineFieldsAndInfinityAsNull) {
  FrameRecord r = Record();
  r.haveStats = true;
  r.figures = {{"mer_db", 28.25}, {"peak_evm_pct", kInf}};
  EXPECT_EQ(monitor::JsonLine(r),
            "{\"time\":\"2026-12-20T22:37:19.123Z\",\"modem\":\"hub-3\",\"frame\":7,"
            "\"model\":\"RDX-7310\",\"modulation\":\"QPSK\",\"evm_db\":29.87312,"
            "\"evm_min_db\":28.5,\"evm_max_db\":null,\"evm_mean_db\":29.25,"
            "\"mer_db\":28.25,\"peak_evm_pct\":null}");
  // The EVM is still 29.87312 here, so the null comes from the modulation alone. The brace in the
  // text looked for shows that nothing follows evm_db.
  r.modulation = "NONE";
  r.haveStats = false;
  r.figures.clear();
  EXPECT_NE(monitor::JsonLine(r).find("\"modulation\":\"NONE\",\"evm_db\":null}"),
            std::string::npos);
}

TEST(LineFormat, JsonNumbersReadBackExactly) {
  for (double v : {0.0, 1.0, -1.0, 0.1, 29.87312, 1e-300, 123456789.125, -0.000123}) {
    EXPECT_EQ(std::strtod(monitor::JsonNumber(v).c_str(), nullptr), v) << v;
  }
  // JSON has no literal for infinity or NaN, so null keeps the line parseable.
  EXPECT_EQ(monitor::JsonNumber(kInf), "null");
  EXPECT_EQ(monitor::JsonNumber(-kInf), "null");
  EXPECT_EQ(monitor::JsonNumber(std::nan("")), "null");
}

TEST(LineFormat, JsonStringEscapes) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\nline\r", "\"tab\\there\\nline\\r\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa1",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa1\""},
      {"bad \xff \xc3 \xed\xa0\x80 \xc0\xaf",
       "\"bad \\ufffd \\ufffd \\ufffd\\ufffd\\ufffd \\ufffd\\ufffd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(monitor::JsonString(c.text), c.json) << c.text;
}

// Python's own JSON parser reads the line and gives back the modem's name and the EVM.
TEST(LineFormat, AJsonParserReadsTheLines) {
  FrameRecord r = Record();
  r.modem = std::string("odd \"name\"\\\t\x01 \xff end");
  r.evmDb = kInf;
  // json.loads refuses raw control characters, so the tab and \x01 must arrive escaped. json.dumps
  // writes ASCII only by default, which is why the replacement character is printed as an escape.
  ChildProcess python({"/usr/bin/python3", "-c",
                       "import json,sys\n"
                       "o = json.loads(sys.argv[1])\n"
                       "print(json.dumps([o['modem'], o['evm_db'], o['time']]))",
                       monitor::JsonLine(r)});
  ASSERT_TRUE(python.Running());
  std::string output;
  EXPECT_EQ(python.Finish(&output, 10000), 0);
  EXPECT_EQ(output,
            "[\"odd \\\"name\\\"\\\\\\t\\u0001 \\ufffd end\", null, "
            "\"2026-12-20T22:37:19.123Z\"]\n");
}

}
