/*
 * Writes the fleet's state as JSON documents and Server-Sent Events. ModemFields builds the fields
 * every view of a modem shares and hands back the object still open, so that the list and the
 * detail document can add theirs before Close; the events use it as it is. FrameJson goes back to
 * the frame's raw bytes and runs the analysis on them again, where the other documents take the
 * figures already in the record. Nothing here keeps state between calls.
 */
#include "monitor/WebApi.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "analysis/Diagnosis.h"
#include "analysis/FrameAnalysis.h"
#include "link/FrameDecode.h"
#include "monitor/LineFormat.h"
#include "monitor/TimeText.h"

namespace monitor {

namespace {

// The cap on the I/Q pairs FrameJson takes from one frame.
constexpr int kPairs = 1024;

// A JSON number in its shortest form that reads back the same, null when it is not finite
// (as JsonNumber, at a fraction of its cost: the events write two a frame).
std::string Shortest(double value) {
  if (!std::isfinite(value)) return "null";
  // The shortest form of a double needs at most 24 characters. to_chars writes no terminator, so
  // the string is cut at result.ptr.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Builds one JSON object field by field.
class Object {
 public:
  Object() : text("{") {}
  // The value must be JSON already, and the key goes in unescaped. A text longer than its opening
  // brace has a field before this one, which needs the comma.
  Object& Raw(const char* key, const std::string& value) {
    if (text.size() > 1) text += ',';
    text += '"';
    text += key;
    text += "\":";
    text += value;
    return *this;
  }
  Object& Text(const char* key, const std::string& value) { return Raw(key, JsonString(value)); }
  Object& Number(const char* key, double value) { return Raw(key, Shortest(value)); }
  Object& Whole(const char* key, long long value) { return Raw(key, std::to_string(value)); }
  Object& Flag(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
  Object& Null(const char* key) { return Raw(key, "null"); }
  // Returns a copy and leaves the object open, so closing does not stop further fields.
  std::string Close() { return text + "}"; }

 private:
  std::string text;
};

// A number with at most four decimals (sample units: a ten-thousandth of a step is plenty).
std::string Short(double value) {
  if (!std::isfinite(value)) return "null";
  char text[48];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  // Trailing zeros go, then a bare point: 1.5 is written 1.5000 and becomes 1.5, 3.0000 becomes 3,
  // and -0.00001 goes through -0.0000 to -0 and ends as 0.
  std::string out(text, result.ptr);
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

// Each is called with 0 .. count - 1 in order and must return an element that is JSON already; a
// count of 0 gives [].
template <typename Each>
std::string Array(std::size_t count, Each each) {
  std::string out = "[";
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) out += ',';
    out += each(k);
  }
  return out + "]";
}

// NAN for a name the record lacks, which Shortest then writes as null.
double Figure(const FrameRecord& record, const char* name) {
  for (const auto& [key, value] : record.figures) {
    if (key == name) return value;
  }
  return NAN;
}

// The fields of one modem, in the order they are documented.
Object ModemFields(const ModemView& m) {
  // The same keys are written in every state, with null where there is nothing to say, so a reader
  // need not test for a key's presence.
  Object o;
  o.Text("modem", m.name).Text("address", m.address).Text("state", StateName(m.state));
  o.Flag("up", m.up);
  const bool failing = m.state == ModemState::kFailing;
  if (failing) {
    o.Text("reason", ReasonName(m.reason)).Text("reason_text", m.reasonText);
  } else {
    o.Null("reason").Null("reason_text");
  }
  // Tested apart from the state: a modem that is up again can still show when it last failed.
  if (m.haveFailure) {
    o.Whole("failure_time_ms", m.failureTimeMs);
  } else {
    o.Null("failure_time_ms");
  }
  if (m.haveFrame) {
    const FrameRecord& r = m.last;
    // Without a constellation both ratios are null, whatever numbers the record holds.
    const bool constellation = HasConstellation(r);
    o.Whole("frame", r.frame).Text("time", FormatUtcMs(r.timeMs)).Whole("time_ms", r.timeMs);
    o.Text("model", r.model).Text("modulation", r.modulation);
    o.Raw("evm_db", constellation ? Shortest(r.evmDb) : "null");
    o.Raw("mer_db", constellation ? Shortest(Figure(r, "mer_db")) : "null");
    o.Text("diagnosis", r.diagnosis);
  } else {
    // These are the keys of the branch above, in its order; a field added there has to be added
    // here too, or it vanishes until the first frame.
    for (const char* key :
         {"frame", "time", "time_ms", "model", "modulation", "evm_db", "mer_db", "diagnosis"}) {
      o.Null(key);
    }
  }
  o.Whole("frames_total", m.frames).Whole("repeated_frames_total", m.repeated);
  o.Whole("repeats_in_a_row", m.repeatsInARow).Whole("failures_last_hour", m.failuresLastHour);
  return o;
}

// Both arrays are read up to count, so i and q must each hold that many values.
std::string Points(std::size_t count, const double* i, const double* q) {
  return Object()
      .Raw("i", Array(count, [&](std::size_t k) { return Short(i[k]); }))
      .Raw("q", Array(count, [&](std::size_t k) { return Short(q[k]); }))
      .Close();
}

// Every figure of the analysis, by the JSON lines' names where they have one.
std::string FiguresJson(const FrameFigures& f) {
  Object o;
  o.Whole("count", f.count).Whole("clipped", f.clipped);
  // The remaining figures are measured against ideal points, so without a constellation the object
  // ends after the two counts.
  if (!f.hasConstellation) return o.Close();
  o.Number("evm_pct", f.evmPct).Number("mer_db", f.merDb).Number("peak_evm_pct", f.peakEvmPct);
  o.Whole("peak_index", f.peakIndex).Number("level", f.level);
  o.Number("i_offset", f.iErrorMean).Number("q_offset", f.qErrorMean);
  o.Number("i_offset_se", OffsetStandardError(f, f.iErrorSpread));
  o.Number("q_offset_se", OffsetStandardError(f, f.qErrorSpread));
  o.Text("i_offset_text", OffsetText(f, f.iErrorMean, f.iErrorSpread));
  o.Text("q_offset_text", OffsetText(f, f.qErrorMean, f.qErrorSpread));
  // Unlike the null fields elsewhere, these two keys are left out when the fit is not valid.
  if (f.fitValid) o.Number("gain_imbalance_db", f.gainImbalanceDb).Number("skew_deg", f.skewDeg);
  o.Number("tangential_rms_deg", f.tangentialRmsDeg).Number("radial_rms_pct", f.radialRmsPct);
  o.Number("tangential_mean_deg", f.tangentialMeanDeg).Number("radial_mean_pct", f.radialMeanPct);
  return o.Close();
}

}  // namespace

std::string ModemJson(const ModemView& modem) { return ModemFields(modem).Close(); }

std::string SparklineJson(const Sparkline& line) {
  const auto& lowest = line.lowestEvmDb;
  return Object()
      .Whole("start_ms", line.startMs)
      .Whole("step_ms", kSparklineStepMs)
      .Raw("evm_db", Array(lowest.size(), [&](std::size_t k) { return Short(lowest[k]); }))
      .Close();
}

std::string FleetJson(const std::vector<ModemView>& modems,
                      const std::vector<Sparkline>& sparklines, std::int64_t nowMs,
                      const std::string& version) {
  std::string list = "[";
  for (std::size_t k = 0; k < modems.size(); ++k) {
    if (k > 0) list += ',';
    // at() throws std::out_of_range when there are fewer sparklines than modems, rather than
    // reading past the end.
    list += ModemFields(modems[k]).Raw("sparkline", SparklineJson(sparklines.at(k))).Close();
  }
  list += "]";
  return Object()
      .Text("api", "v1")
      .Text("version", version)
      .Whole("time_ms", nowMs)
      .Raw("modems", list)
      .Close();
}

std::string ModemDetailJson(const ModemView& modem, const std::vector<TrendPoint>& trend,
                            const Sparkline& sparkline, std::int64_t nowMs) {
  // A record without figures gives an empty object here, not null.
  Object figures;
  for (const auto& [name, value] : modem.last.figures) figures.Number(name.c_str(), value);
  const std::string trendJson =
      Object()
          .Raw("time_ms", Array(trend.size(),
                                [&](std::size_t k) {
                                  // Seconds become whole milliseconds by rounding: a product of
                                  // 12344.9999 gives 12345, where a cast would cut it to 12344.
                                  return std::to_string(std::llround(trend[k].timeS * 1000.0));
                                }))
          .Raw("evm_db", Array(trend.size(), [&](std::size_t k) { return Short(trend[k].evmDb); }))
          .Raw("mer_db", Array(trend.size(), [&](std::size_t k) { return Short(trend[k].merDb); }))
          .Close();
  // The time of this answer is called time_ms_now because ModemFields has already used time_ms for
  // the last frame's.
  return ModemFields(modem)
      .Whole("time_ms_now", nowMs)
      .Raw("figures", figures.Close())
      .Raw("sparkline", SparklineJson(sparkline))
      .Raw("trend", trendJson)
      .Close();
}

std::string FrameJson(const std::string& name, const ModemFrame& frame) {
  const FrameRecord& r = frame.record;
  const int length = static_cast<int>(frame.length);
  // Two bytes make a pair, so an odd last byte is dropped: 7 bytes give 3 pairs.
  const int count = std::min(kPairs, length / 2);
  const int format = FrameFormatCode(frame.bytes.data(), length);
  std::vector<double> iv(static_cast<std::size_t>(count)), qv(iv.size());
  for (std::size_t k = 0; k < iv.size(); ++k) {
    iv[k] = frame.bytes[2 * k];
    qv[k] = frame.bytes[2 * k + 1];
  }
  const EvmReference* reference = FrameReference(format);
  Object o;
  o.Text("modem", name).Whole("frame", r.frame).Text("time", FormatUtcMs(r.timeMs));
  o.Whole("time_ms", r.timeMs).Text("model", r.model).Text("modulation", r.modulation);
  // evm_db goes by the record, while has_constellation and the points below go by the reference
  // found for the frame's own format.
  o.Raw("evm_db", HasConstellation(r) ? Shortest(r.evmDb) : "null");
  o.Flag("has_constellation", reference != nullptr);
  o.Raw("samples", Points(iv.size(), iv.data(), qv.data()));
  if (reference != nullptr) {
    const std::vector<IdealPoint> points = IdealPoints(*reference);
    std::vector<double> pi, pq, di, dq;
    for (const IdealPoint& p : points) {
      pi.push_back(p.i);
      pq.push_back(p.q);
    }
    // One decision for each sample, in the samples' order, so that index k means the same pair in
    // both arrays.
    for (std::size_t k = 0; k < iv.size(); ++k) {
      const IdealPoint d = IdealPointOfSample(*reference, iv[k], qv[k]);
      di.push_back(d.i);
      dq.push_back(d.q);
    }
    o.Number("power", reference->power);
    o.Raw("points", Points(pi.size(), pi.data(), pq.data()));
    o.Raw("decisions", Points(di.size(), di.data(), dq.data()));
  } else {
    o.Null("power").Null("points").Null("decisions");
  }
  // A frame of fewer than two bytes has no pair to analyse, and its figures and diagnosis are
  // null.
  if (count > 0) {
    const FrameFigures f = AnalyseFrame(format, iv.data(), qv.data(), count);
    o.Raw("figures", FiguresJson(f)).Text("diagnosis", DiagnoseFrame(f));
  } else {
    o.Null("figures").Null("diagnosis");
  }
  return o.Close();
}

std::string ModemEvent(const ModemView& modem) {
  // The empty line ends an event in the stream. The JSON has to stay on one line, since a line
  // break within it would end the data field.
  return "event: modem\ndata: " + ModemJson(modem) + "\n\n";
}

std::string RemovedEvent(const std::string& name) {
  return "event: removed\ndata: " + Object().Text("modem", name).Close() + "\n\n";
}

}
