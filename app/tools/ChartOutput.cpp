// The chart writers for the terminal, scripts and pictures.
#include "tools/ChartOutput.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "ui/SearchOutput.h"
#include "util/Format.h"

namespace {

// Columns a UTF-8 text takes (one per character).
size_t Columns(const std::string& text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each code point counts
  // as one column, whatever its width on screen.
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `columns` characters of a UTF-8 text.
std::string CutColumns(const std::string& text, size_t columns) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the start of character number columns+1: CutColumns("héllo", 2) gives "hé". A
      // text that is short enough comes back whole.
      if (seen == columns) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

// Words of `text` filled into lines of at most `width` columns.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flush = [&] {
    if (word.empty()) return;
    // A word moves to a new line only when the line already holds text. A word longer than `width`
    // therefore sits alone on its line, uncut.
    if (!line.empty() && Columns(line) + 1 + Columns(word) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    // Only spaces split words, so runs of spaces collapse into one.
    if (c == ' ')
      flush();
    else
      word += c;
  }
  flush();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A bar of `eighths` eighths of a column in block characters.
std::string Bar(long eighths) {
  static const char* kPartial[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
  std::string bar;
  // Full blocks for each whole column, then one partial block for the remaining eighths. For
  // example, 19 eighths give two full blocks and the three-eighths block.
  for (long i = 0; i < eighths / 8; ++i) bar += "█";
  return bar + kPartial[eighths % 8];
}

double MaxValue(const ChartView& view) {
  // Starting at zero means that when no value is positive the maximum stays 0, and the writers
  // then draw empty bars.
  double max = 0;
  for (const ChartBar& b : view.bars) max = std::max(max, b.value);
  return max;
}

// Text for XML: markup characters escaped; control characters and bytes
// that are not UTF-8 (neither allowed in XML) become U+FFFD.
std::string XmlText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    // A tab is the only control character kept.
    if (cp == kBadUtf8 || (cp < 0x20 && cp != '\t') || cp == 0x7F)
      out += "\xEF\xBF\xBD";
    else if (cp == '&')
      out += "&amp;";
    else if (cp == '<')
      out += "&lt;";
    else if (cp == '>')
      out += "&gt;";
    else if (cp == '"')
      out += "&quot;";
    else
      out.append(text, i, len);
    // `len` comes from DecodeUtf8 and moves past the whole sequence, so a multi-byte character is
    // copied or replaced as one.
    i += len;
  }
  return out;
}

}  // namespace

void WriteChartBars(std::ostream& out, const ChartView& view, int columns) {
  // The width is at least 39 columns and is one column short of the terminal: 80 columns give 79.
  const size_t width = static_cast<size_t>(std::max(columns, 40)) - 1;
  out << DisplayText(view.header) << "\n";
  for (const std::string& line : Wrap(DisplayText(view.description), width)) out << line << "\n";
  out << "\n";

  std::vector<std::string> labels;
  size_t labelWidth = 0;
  for (const ChartBar& b : view.bars) {
    labels.push_back(DisplayText(b.label));
    labelWidth = std::max(labelWidth, Columns(labels.back()));
  }
  // Labels get at most half the width. At 79 columns, labels take up to 39 columns, which leaves
  // 79-39-1 = 39 columns for the bars.
  labelWidth = std::min(labelWidth, width / 2);
  const size_t barWidth = width - labelWidth - 1;
  const double max = MaxValue(view);
  for (size_t i = 0; i < view.bars.size(); ++i) {
    std::string label = labels[i];
    // A label that is too long keeps labelWidth-3 characters plus "...", so it fills the label
    // width exactly. labelWidth is at least 19 here.
    if (Columns(label) > labelWidth) label = CutColumns(label, labelWidth - 3) + "...";
    label += std::string(labelWidth - Columns(label), ' ');
    long eighths = 0;
    if (max > 0 && view.bars[i].value > 0)
      eighths = std::max(1L, static_cast<long>(view.bars[i].value / max * static_cast<double>(barWidth * 8) + 0.5));
    out << label << " " << Bar(eighths) << "\n";
  }
  for (const ChartFooter& f : view.footers) out << DisplayText(f.text) << "\n";
}

void WriteChartTsv(std::ostream& out, const ChartView& view) {
  // The value has no decimals. TsvField prepares the name for its field.
  for (const ChartBar& b : view.bars) out << TsvField(b.name) << "\t" << StrFormat("%.0f", b.value) << "\n";
}

void WriteChartJson(std::ostream& out, const ChartView& view, const std::string& domain) {
  out << "{\"header\":" << JsonString(view.header) << ",\"description\":" << JsonString(view.description)
      << ",\"domain\":" << (domain.empty() ? std::string("null") : JsonString(domain)) << ",\"bars\":[";
  for (size_t i = 0; i < view.bars.size(); ++i) {
    const ChartBar& b = view.bars[i];
    out << (i ? "," : "") << "{\"name\":" << JsonString(b.name) << ",\"value\":" << StrFormat("%.0f", b.value)
        << ",\"label\":" << JsonString(b.label) << "}";
  }
  // Seconds have two decimals, matching the footer's timing line.
  out << "],\"seconds\":" << StrFormat("%.2f", view.seconds) << "}\n";
}

std::string ChartSvg(const ChartView& view) {
  constexpr int kWidth = 900, kMargin = 16, kLabelWidth = 300, kRow = 22, kBarHeight = 16;
  // The description is wrapped at 120 characters, counted as code points and not as pixels.
  const std::vector<std::string> description = Wrap(view.description, 120);
  // The top of the bars is the margin, 28 for the title, 16 per description line and 12 of space.
  // Two description lines give 16+28+32+12 = 88.
  const int top = kMargin + 28 + static_cast<int>(description.size()) * 16 + 12;
  const int barsBottom = top + static_cast<int>(view.bars.size()) * kRow;
  const int height = barsBottom + static_cast<int>(view.footers.size()) * 18 + kMargin;
  // The room for bars is 900 minus both margins, the label column and an 8-pixel gap: 560.
  const int barArea = kWidth - 2 * kMargin - kLabelWidth - 8;
  const double max = MaxValue(view);

  std::string svg = StrFormat(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
      "font-family=\"sans-serif\">\n"
      "<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n",
      kWidth, height, kWidth, height);
  StrAppendFormat(svg, "<text x=\"%d\" y=\"%d\" font-size=\"18\" font-weight=\"bold\">%s</text>\n", kMargin,
                  kMargin + 18, XmlText(view.header).c_str());
  int y = kMargin + 28 + 12;
  for (const std::string& line : description) {
    StrAppendFormat(svg, "<text x=\"%d\" y=\"%d\" font-size=\"12\" fill=\"#444444\">%s</text>\n", kMargin, y,
                    XmlText(line).c_str());
    y += 16;
  }
  y = top;
  for (const ChartBar& b : view.bars) {
    // The largest value spans the full 560; with no positive maximum every bar has zero width.
    const double length = max > 0 ? b.value / max * barArea : 0;
    StrAppendFormat(svg,
                    "<text x=\"%d\" y=\"%d\" font-size=\"12\" text-anchor=\"end\">%s</text>\n"
                    "<rect x=\"%d\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"#3a78c3\"/>\n",
                    kMargin + kLabelWidth, y + 13, XmlText(b.label).c_str(), kMargin + kLabelWidth + 8, y + 1,
                    length, kBarHeight);
    y += kRow;
  }
  y = barsBottom + 4;
  for (const ChartFooter& f : view.footers) {
    y += 18;
    // Blank footers still move `y` down by 18 before being skipped, matching the 18 per footer
    // counted in `height`.
    if (f.text.find_first_not_of(' ') == std::string::npos) continue;
    StrAppendFormat(svg, "<text x=\"%d\" y=\"%d\" font-size=\"12\"%s>%s</text>\n", kMargin, y,
                    f.bold ? " font-weight=\"bold\"" : "", XmlText(f.text).c_str());
  }
  svg += "</svg>\n";
  return svg;
}
