/*
 * Turns a frame's figures into labelled lines of text and fits them into a rectangle. The full
 * list is built first, with a dash for what does not apply; the layout then chooses by rank which
 * lines stay, and hands out placed pieces that become pixel boxes and are drawn. Rank decides only
 * what is kept, while the list's order decides where it stands. All widths come from the font
 * selected in the device context, so measuring and drawing need the same one.
 */
#include "view/MeasurementsPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "analysis/Diagnosis.h"
#include "view/DcScope.h"

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kLabelColour = RGB(160, 160, 160);
constexpr COLORREF kValueColour = RGB(255, 255, 255);
constexpr COLORREF kWarningColour = RGB(255, 64, 64);
constexpr int kMargin = 4;
// The widest line the panel is laid out for: the longest label and a long value, an offset
// with its standard error.
constexpr char kWidthProbe[] = "gain imbalance dB  -12.34 \u00b1 0.56";

constexpr char kNone[] = "-";

std::string Fixed(double value, int decimals) {
  // NaN and the infinities are spelled here, so the text does not depend on how the C library
  // prints them.
  if (std::isnan(value)) return kNone;
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Whole(long value) { return std::to_string(value); }

// Only the low four bits of the code count: 0x30 fails and 0x31 passes.
bool NamesModulation(const PanelData& d) { return d.hasFrame && (d.formatCode & 0x0F) != 0; }

// The figures that rest on the frame's constellation.
void AddConstellationLines(const PanelData& d, std::vector<PanelLine>& lines) {
  const FrameFigures& f = d.figures;
  const bool has = d.hasFrame && f.hasConstellation;
  // Without a constellation the value becomes a dash but the line stays, so the list keeps its
  // length.
  auto figure = [&](double value, int decimals) { return has ? Fixed(value, decimals) : kNone; };
  // A null reference is allowed and leaves the plain EVM label.
  const EvmReference* reference = d.hasFrame ? FrameReference(d.formatCode) : nullptr;
  // The estimator of that type measures I alone; this figure takes Q in as well.
  const bool iOnly = reference && reference->rule == EvmRule::kIOnly;
  lines.push_back({iOnly ? "EVM % (I and Q)" : "EVM %", figure(f.evmPct, 3), false, kRankEvm});
  lines.push_back({"MER dB", figure(f.merDb, 2), false, kRankEvm});
  lines.push_back({"peak EVM %", figure(f.peakEvmPct, 3), false, kRankEvmMore});
  lines.push_back({"peak index", has ? Whole(f.peakIndex) : kNone, false, kRankImpairments});
  // The fit has its own flag, so gain imbalance and skew can show a dash while the other figures
  // have values.
  const bool fit = has && f.fitValid;
  lines.push_back(
      {"gain imbalance dB", fit ? Fixed(f.gainImbalanceDb, 3) : kNone, false, kRankImpairments});
  lines.push_back({"skew \u00b0", fit ? Fixed(f.skewDeg, 3) : kNone, false, kRankImpairments});
  lines.push_back(
      {"tangential \u00b0 RMS", figure(f.tangentialRmsDeg, 2), false, kRankImpairments});
  lines.push_back({"radial % RMS", figure(f.radialRmsPct, 2), false, kRankImpairments});
}

int TextWidth(HDC dc, const std::string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Splits a value at its spaces into pieces no wider than `width` (a single word wider than
// that stays whole).
std::vector<std::string> Wrapped(HDC dc, const std::string& text, int width) {
  // A text without spaces comes back whole even when it is too wide, so the caller has to check
  // the pieces against its room.
  if (text.find(' ') == std::string::npos || TextWidth(dc, text) <= width) return {text};
  std::vector<std::string> pieces;
  std::string line;
  std::size_t start = 0;
  // For "a b" start goes 0, 2, 4: the step past the last word takes it beyond the size of 3 and
  // ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    const std::string longer = line.empty() ? word : std::string(line).append(" ").append(word);
    // Without the test for an empty line, a first word that is too wide would put an empty piece
    // before itself.
    if (TextWidth(dc, longer) > width && !line.empty()) {
      pieces.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    start = end + 1;
  }
  pieces.push_back(line);
  return pieces;
}

void Text(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

std::vector<PanelLine> PanelLines(const PanelData& d) {
  std::vector<PanelLine> lines;
  if (FeedIsStale(d.repeatsInARow)) {
    lines.push_back({"STALE", "", true, kRankStale});
    lines.push_back({"", Whole(d.repeatsInARow) + " repeated frames in a row", true, kRankStale});
  }
  // The statistics depend on the EVM being shown as well as on their own switch, so they cannot
  // appear beside a dash for the EVM.
  const bool evm = NamesModulation(d) && d.figures.hasConstellation;
  const bool stats = evm && d.statsEnabled;
  lines.push_back({"EVM dB", evm ? Fixed(d.evmDb, 1) : kNone, false, kRankEvm});
  // The EVM in dB is signal power over error, so the highest value is the best.
  lines.push_back({"best", stats ? Fixed(d.evmMaxDb, 1) : kNone, false, kRankEvmMore});
  lines.push_back({"worst", stats ? Fixed(d.evmMinDb, 1) : kNone, false, kRankEvmMore});
  lines.push_back({"mean", stats ? Fixed(d.evmAvgDb, 1) : kNone, false, kRankEvmMore});
  AddConstellationLines(d, lines);
  const FrameFigures& f = d.figures;
  // The offsets and the clipping count need only a frame, not a constellation.
  lines.push_back({"I offset LSB", d.hasFrame ? OffsetText(f, f.iErrorMean, f.iErrorSpread) : kNone,
                   false, kRankImpairments});
  lines.push_back({"Q offset LSB", d.hasFrame ? OffsetText(f, f.qErrorMean, f.qErrorSpread) : kNone,
                   false, kRankImpairments});
  lines.push_back({"clipped", d.hasFrame ? Whole(f.clipped) : kNone, false, kRankImpairments});
  // Zero is a valid age or time; only a negative one means unknown. From here to the counts no
  // rank is given, so these lines take kRankAccount and are the last to be tried when room is
  // short.
  lines.push_back({"frame age s", d.hasFrame && d.frameAgeS >= 0 ? Fixed(d.frameAgeS, 1) : kNone});
  lines.push_back({"last fetch ms", d.lastFetchMs >= 0 ? Fixed(d.lastFetchMs, 0) : kNone});
  lines.push_back({"fetched", Whole(d.fetched)});
  lines.push_back({"failed", Whole(d.failed)});
  lines.push_back({"repeated", Whole(d.repeated)});
  if (d.hasPicked) {
    for (PanelLine& line : PickedLines(d.picked)) lines.push_back(std::move(line));
  }
  // Last in the list but ranked just after the stale notice, so a low panel tries it before the
  // figures above it.
  if (d.hasFrame && f.count > 0) lines.push_back({"", DiagnoseFrame(f), false, kRankDiagnosis});
  return lines;
}

std::vector<PanelLine> PickedLines(const SampleReadout& r) {
  const bool decided = r.decided;
  auto pair = [](double a, double b, int decimals) {
    return Fixed(a, decimals) + ", " + Fixed(b, decimals);
  };
  return {
      {"sample", Whole(r.index), false, kRankPicked},
      {"I, Q", pair(r.i, r.q, 0), false, kRankPicked},
      {"ideal I, Q", decided ? pair(r.ideal.i, r.ideal.q, 1) : kNone, false, kRankPicked},
      {"error %", decided ? Fixed(r.errorPct, 2) : kNone, false, kRankPicked},
      {"error \u00b0", decided ? Fixed(r.errorDeg, 1) : kNone, false, kRankPicked},
      {"phase error \u00b0", decided ? Fixed(r.phaseErrorDeg, 1) : kNone, false, kRankPicked},
  };
}

// The layout takes the same two margins off again, which leaves the probe's full width for the
// text.
int PanelWidth(HDC dc) { return TextWidth(dc, kWidthProbe) + 2 * kMargin; }

int PanelWidthIn(int askedWidth, int clientWidth) {
  // A client area 1000 wide caps the panel at 400 pixels; a negative width counts as 0.
  return std::min(askedWidth, std::max(clientWidth, 0) * 2 / 5);
}

namespace {

// How the lines shown lie in a rectangle: the value column and, for each line shown, how it
// is set (its value in the column, under its label, or from the left edge) and its pieces.
class PanelLayout {
 public:
  PanelLayout(HDC dc, const RECT& area, const std::vector<PanelLine>& lines)
      : dc_(dc), lines_(lines), width_(area.right - area.left - 2 * kMargin) {
    SIZE lineSize{0, 0};
    GetTextExtentPoint32A(dc, "x", 1, &lineSize);
    // At least 1, since the next line divides by it.
    lineHeight_ = std::max<int>(lineSize.cy, 1);
    // Only the top margin is taken off: a height of 100 with lines of 16 gives 96 / 16 = 6 rows.
    rows_ = std::max(0, (area.bottom - area.top - kMargin) / lineHeight_);
    for (const PanelLine& line : lines) {
      labelWidths_.push_back(line.label.empty() ? 0 : TextWidth(dc, line.label));
      valueWidths_.push_back(TextWidth(dc, line.value));
    }
    // Has to come last, because it reads the widths and the row count set above.
    Choose();
  }

  // Each line shown, in order, with its pieces: the label (if any) and the value's pieces,
  // each at an x offset from the left margin and a row.
  struct Piece {
    int line, x, row;
    // Points into the caller's lines or into wrapped_, so it is valid only while both the lines
    // and the layout live.
    const std::string* text;
    bool label;
  };
  std::vector<Piece> Pieces() const;
  int LineHeight() const { return lineHeight_; }

 private:
  enum class Form { kLeft, kColumn, kUnder, kNone };

  // Only a line whose label and value fit side by side may widen the column. At width_ 200, a
  // label of 60 with a value of 100 needs 168 and counts; a label of 90 with a value of 120 needs
  // 218 and does not, so it cannot squeeze the others. With no such line the column is 0.
  int ColumnOf(const std::vector<bool>& keep) const {
    int column = 0;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      if (keep[k] && !lines_[k].label.empty() &&
          labelWidths_[k] + 2 * kMargin + valueWidths_[k] <= width_) {
        column = std::max(column, labelWidths_[k]);
      }
    }
    return column;
  }

  // A value set within `room` pixels: its pieces, and whether each fits whole.
  struct Wrap {
    bool fits = false;
    std::vector<std::string> pieces;
  };
  // The result is kept per line and room, because choosing the lines asks for the same wraps over
  // and over. A std::map does not move its entries as it grows, so the references returned stay
  // valid.
  const Wrap& WrapWithin(std::size_t k, int room) const {
    const auto found = wrapped_.find({k, room});
    if (found != wrapped_.end()) return found->second;
    Wrap wrap;
    const std::string& value = lines_[k].value;
    // A value that fits is one piece even when empty, so its line still takes a row.
    if (valueWidths_[k] <= room) {
      wrap = Wrap{true, {value}};
    } else if (value.find(' ') != std::string::npos) {
      // A value without spaces skips this and stays unfit with no pieces; a wrapped one is unfit
      // too when a single word is wider than the room.
      wrap.pieces = Wrapped(dc_, value, room);
      wrap.fits =
          std::all_of(wrap.pieces.begin(), wrap.pieces.end(),
                      [&](const std::string& piece) { return TextWidth(dc_, piece) <= room; });
    }
    return wrapped_.emplace(std::make_pair(k, room), std::move(wrap)).first->second;
  }

  // The value column's room, the room under a label, and the whole width.
  int ColumnRoom(int column) const { return width_ - column - 2 * kMargin; }
  int UnderRoom() const { return width_ - 2 * kMargin; }

  // Tries the value beside its label first, then under it, and answers kNone when neither shows it
  // whole. The row count is meaningful only with another answer.
  Form FormOf(std::size_t k, int column, int* rows) const {
    const PanelLine& line = lines_[k];
    if (line.label.empty()) {
      const Wrap& wrap = WrapWithin(k, width_);
      *rows = static_cast<int>(wrap.pieces.size());
      return wrap.fits ? Form::kLeft : Form::kNone;
    }
    if (labelWidths_[k] <= column) {
      const Wrap& wrap = WrapWithin(k, ColumnRoom(column));
      if (wrap.fits) {
        *rows = static_cast<int>(wrap.pieces.size());
        return Form::kColumn;
      }
    }
    if (labelWidths_[k] > width_) return Form::kNone;
    // The label has a row to itself here, so a value in two pieces costs three rows.
    const Wrap& under = WrapWithin(k, UnderRoom());
    if (!under.fits) return Form::kNone;
    *rows = 1 + static_cast<int>(under.pieces.size());
    return Form::kUnder;
  }

  bool FitsAll(const std::vector<bool>& keep) const {
    // Worked out anew for each set: one more line with a wider label narrows the room for values,
    // and lines already taken may then wrap further or stop fitting.
    const int column = ColumnOf(keep);
    int rows = 0;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      if (!keep[k]) continue;
      int lineRows = 0;
      if (FormOf(k, column, &lineRows) == Form::kNone) return false;
      rows += lineRows;
      if (rows > rows_) return false;
    }
    return true;
  }

  // Every line when they all fit; else, by rank and then order, each line that still fits
  // beside those taken before it.
  void Choose() {
    keep_.assign(lines_.size(), true);
    if (FitsAll(keep_)) return;
    keep_.assign(lines_.size(), false);
    std::vector<int> order(lines_.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    // The sort must be stable, so that lines of equal rank are tried in the list's order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
      return lines_[static_cast<std::size_t>(a)].rank < lines_[static_cast<std::size_t>(b)].rank;
    });
    // A line that fails does not end the search: with two rows free, a line of three is passed
    // over and a later line of one can still be taken.
    for (int k : order) {
      keep_[static_cast<std::size_t>(k)] = true;
      if (!FitsAll(keep_)) keep_[static_cast<std::size_t>(k)] = false;
    }
  }

  HDC dc_;
  const std::vector<PanelLine>& lines_;
  int width_;
  int lineHeight_ = 1;
  int rows_ = 0;
  std::vector<int> labelWidths_, valueWidths_;
  std::vector<bool> keep_;
  // Mutable because the const methods fill it as they measure.
  mutable std::map<std::pair<std::size_t, int>, Wrap> wrapped_;
};

// The same keep_ gives the same column and forms as the choice did, so the pieces stay within
// rows_.
std::vector<PanelLayout::Piece> PanelLayout::Pieces() const {
  std::vector<Piece> pieces;
  const int column = ColumnOf(keep_);
  int row = 0;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (!keep_[k]) continue;
    int rows = 0;
    const Form form = FormOf(k, column, &rows);
    const int line = static_cast<int>(k);
    // The label goes in before the row moves on, so a value in the column starts on its label's
    // row.
    if (!lines_[k].label.empty()) pieces.push_back({line, 0, row, &lines_[k].label, true});
    if (form == Form::kUnder) ++row;
    int x = 0, room = width_;
    if (form == Form::kColumn) {
      x = column + 2 * kMargin;
      room = ColumnRoom(column);
    } else if (form == Form::kUnder) {
      x = 2 * kMargin;
      room = UnderRoom();
    }
    // The room has to equal the one FormOf used, so that the pieces drawn are those that were
    // counted.
    for (const std::string& piece : WrapWithin(k, room).pieces) {
      pieces.push_back({line, x, row, &piece, false});
      ++row;
    }
  }
  return pieces;
}

}  // namespace

std::vector<PanelText> LayOutPanel(HDC dc, const RECT& area, const std::vector<PanelLine>& lines) {
  const PanelLayout layout(dc, area, lines);
  std::vector<PanelText> texts;
  const int left = area.left + kMargin;
  const int top = area.top + kMargin;
  for (const PanelLayout::Piece& piece : layout.Pieces()) {
    const int x = left + piece.x, y = top + piece.row * layout.LineHeight();
    // The text is copied, since the layout that may own it ends with this call.
    texts.push_back(PanelText{piece.line, piece.label, *piece.text,
                              RECT{x, y, x + TextWidth(dc, *piece.text), y + layout.LineHeight()}});
  }
  return texts;
}

void DrawPanel(HDC dc, const RECT& area, const std::vector<PanelLine>& lines) {
  const ClipTo clip(dc, area);
  {
    const SelectedColours black(dc, kBackground);
    Rectangle(dc, area.left, area.top, area.right, area.bottom);
  }
  const KeptTextColours keptText(dc);
  SetBkColor(dc, kBackground);
  for (const PanelText& text : LayOutPanel(dc, area, lines)) {
    const PanelLine& line = lines[static_cast<std::size_t>(text.line)];
    // A warning colours label and value alike; the split between gray and white is for the other
    // lines.
    const COLORREF colour = line.warning ? kWarningColour
                            : text.label ? kLabelColour
                                         : kValueColour;
    Text(dc, text.box.left, text.box.top, text.text, colour);
  }
}

RECT PanelBox(HDC dc, int left, int top, const std::vector<PanelLine>& lines) {
  int labelWidth = 0, valueWidth = 0;
  for (const PanelLine& line : lines) {
    labelWidth = std::max(labelWidth, TextWidth(dc, line.label));
    valueWidth = std::max(valueWidth, TextWidth(dc, line.value));
  }
  SIZE lineSize{0, 0};
  GetTextExtentPoint32A(dc, "x", 1, &lineSize);
  // Label and value widths of 60 and 100 give 8 + 60 + 8 + 100 + 1 = 177. The widest label and the
  // widest value then fit side by side, so no line wraps and one row for each is enough.
  const int width = 2 * kMargin + labelWidth + 2 * kMargin + valueWidth + 1;
  const int height = kMargin + static_cast<int>(lines.size()) * lineSize.cy + kMargin;
  return RECT{left, top, left + width, top + height};
}
