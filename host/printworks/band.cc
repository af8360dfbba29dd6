#include "host/printworks/band.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "host/printworks/lines.h"
#include "host/vcl/strings.h"

namespace printworks {

namespace {

bool AnyCaption(const LayoutSection& section) {
  return std::any_of(section.items.begin(), section.items.end(),
                     [](const LayoutItem& i) { return !i.caption.empty(); });
}

// Width of an item in a layout without a grid: its own, else its caption's,
// else room for a short value.
int ImplicitWidth(const LayoutItem& item) {
  if (item.width > 0) return item.width;
  return std::max<int>(static_cast<int>(vcl::Utf8Length(item.caption)), 12);
}

// CR LF and CR become LF, so that every rendering splits lines alike.
std::string NormalizeLines(std::string text) {
  size_t from = text.find('\r');
  if (from == std::string::npos) return text;
  // In place, each run between breaks moved down whole. A break that ends
  // the text is dropped, as splitting into lines and joining them drops it.
  size_t kept = from;
  while (from < text.size()) {  // text[from] is a CR
    from += from + 1 < text.size() && text[from + 1] == '\n' ? 2 : 1;
    text[kept++] = '\n';
    const size_t next = std::min(text.find('\r', from), text.size());
    std::memmove(text.data() + kept, text.data() + from, next - from);
    kept += next - from;
    from = next;
  }
  text.resize(kept);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The same, in place: a text without CR (nearly every one) is left alone.
void NormalizeLinesOf(std::string& text) {
  if (text.find('\r') != std::string::npos) text = NormalizeLines(std::move(text));
}

std::string FirstLine(const std::string& text) {
  size_t end = text.find('\n');
  return vcl::Trim(text.substr(0, end));
}

}  // namespace

std::vector<std::string> CellLines(const std::string& text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

Grid MakeGrid(const TnLayout& layout) {
  Grid grid;
  int x = 0;
  for (const LayoutColumn& c : layout.columns) {
    grid.columns.push_back({x, c.width, c.caption, c.align, c.type, c.picture});
    x += c.width + kColumnGap;
  }
  if (!grid.columns.empty()) {
    grid.width = x - kColumnGap;
    return grid;
  }
  auto widen = [&grid](const LayoutSection& section) {
    if (section.style != "table") return;
    int w = 0;
    for (const LayoutItem& item : section.items) w += ImplicitWidth(item) + kColumnGap;
    grid.width = std::max(grid.width, w - kColumnGap);
  };
  for (const auto& [number, section] : layout.sections) widen(section);
  widen(layout.footer);
  return grid;
}

std::vector<int> GridBoundaries(const TnLayout& layout) {
  const Grid grid = MakeGrid(layout);
  std::set<int> edges{0, grid.width};
  for (const GridColumn& c : grid.columns) {
    edges.insert(c.x);
    edges.insert(c.x + c.width);
  }
  auto add = [&edges](const LayoutSection& section) {
    if (section.style != "table") return;
    int x = 0;
    for (const LayoutItem& item : section.items) {
      edges.insert(x);
      edges.insert(x + ImplicitWidth(item));
      x += ImplicitWidth(item) + kColumnGap;
    }
  };
  if (grid.columns.empty()) {
    for (const auto& [number, section] : layout.sections) add(section);
    add(layout.footer);
  }
  return std::vector<int>(edges.begin(), edges.end());
}

std::vector<GridColumn> SheetGrid(const TnLayout& layout) {
  Grid grid = MakeGrid(layout);
  if (!grid.columns.empty()) return grid.columns;
  std::map<int, GridColumn> by_start;
  auto add = [&by_start](const LayoutSection& section) {
    if (section.style != "table") return;
    int x = 0;
    for (const LayoutItem& item : section.items) {
      GridColumn& column = by_start[x];
      column.x = x;
      column.width = std::max(column.width, ImplicitWidth(item));
      if (column.caption.empty()) column.caption = item.caption;
      if (item.align == Align::kRight) column.align = Align::kRight;
      x += ImplicitWidth(item) + kColumnGap;
    }
  };
  for (const auto& [number, section] : layout.sections) add(section);
  add(layout.footer);
  std::vector<GridColumn> columns;
  for (auto& [x, column] : by_start) columns.push_back(std::move(column));
  return columns;
}

namespace {

class BandSink : public TnReportSink {
 public:
  BandSink(const TnLayout& layout, std::vector<int> zebra, BandConsumer& consumer)
      : layout_(layout), grid_(MakeGrid(layout_)), zebra_(zebra.begin(), zebra.end()),
        consumer_(consumer), uses_outlines_(consumer.UsesOutlines()) {}

  void OnSet(const std::string& name, const std::string& value) override {
    if (!layout_.footer.items.empty()) final_values_.SetValues(name, value);
  }
  void OnProgress(int, int) override {}
  void OnCaption(const std::string& object, const std::string& text) override {
    captions_[object] = text;
  }

  void OnSection(int section, const TnpqPowerParam& params,
                 const vcl::TClientDataSet* row) override {
    UpdateHeading(params);
    if (held_count_ > 0 && section != held_for_) ReleaseHeld();
    auto it = layout_.sections.find(section);
    holding_ = it != layout_.sections.end() && it->second.placed_after >= 0;
    if (holding_) held_for_ = it->second.placed_after;
    if (it == layout_.sections.end()) {
      run_ = -1;
      Band band;
      band.section = section;
      band.cells.push_back(FullWidth(UndescribedText(params, row), true));
      Emit(band);
    } else {
      PrintSection(section, it->second, params, row);
    }
    if (!holding_ && section == held_for_) ReleaseHeld();
    holding_ = false;
    previous_ = section;
  }

  void OnPageEnd() override {
    ReleaseHeld();
    run_ = -1;
    consumer_.OnPageEnd();
  }

  void OnError(const std::string& message) override {
    Message("Relatório interrompido: " + message, true);
  }

  void OnForm(const TnpqPowerParam& params) override {
    Message("Parâmetros:", true);
    for (const auto& item : params.Items()) {
      const TnFraControle& control = item->Control();
      std::string line = (item->Caption().empty() ? item->Name() : item->Caption()) + " (" +
                         item->Name() + "): " + control.GetAsString();
      if (control.Value() != control.GetAsString()) line += " [" + control.Value() + "]";
      if (!control.Enabled()) line += " (desabilitado)";
      Message(line, false);
    }
  }

  void Finish() override {
    ReleaseHeld();
    if (printed_ && !layout_.footer.items.empty()) {
      PrintSection(-1, layout_.footer, final_values_, nullptr);
    }
    if (!printed_ && !messages_) Message("Nenhuma linha impressa.", false);
    consumer_.Finish();
  }

 private:
  void PrintSection(int number, const LayoutSection& section, const TnpqPowerParam& params,
                    const vcl::TClientDataSet* row) {
    if (section.style == "lines") {
      run_ = -1;
      PrintLines(number, section, params, row);
      return;
    }
    const bool headings = section.headings == LayoutSection::Headings::kEach ||
                          (section.headings == LayoutSection::Headings::kRun && run_ != number);
    run_ = number;
    if (headings) EmitHeadingBand(number, section);
    // The band of every print is built in the same object, whose cells keep
    // their text buffers from one print to the next.
    Band& band = band_;
    StartSectionBand(band, number, section);
    if (headings) band.space_before = 0;  // the heading band took it
    const std::vector<BandCell>& placed = PlacedCells(section);
    band.cells.resize(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
      BandCell& cell = band.cells[i];
      cell = placed[i];
      AppendItemValue(section.items[i], params, row, captions_, cell.text);
      NormalizeLinesOf(cell.text);
    }
    Emit(band, &section, &params);
  }

  // Where the section's items sit: worked out at its first print.
  const std::vector<BandCell>& PlacedCells(const LayoutSection& section) {
    auto [it, added] = placed_.try_emplace(&section);
    if (added) {
      for (size_t i = 0; i < section.items.size(); ++i) it->second.push_back(Placed(section, i));
    }
    return it->second;
  }

  // A lines section: one band per line; items placed in grid columns share
  // the line of the item before them when they stand to its right.
  void PrintLines(int number, const LayoutSection& section, const TnpqPowerParam& params,
                  const vcl::TClientDataSet* row) {
    std::vector<Band> bands;
    int last_x = -1;
    for (size_t i = 0; i < section.items.size(); ++i) {
      const LayoutItem& item = section.items[i];
      BandCell cell;
      if (!item.column.empty()) {
        cell = PlacedCells(section)[i];
      } else {
        cell = FullWidth(std::string(), item.wrap);
        cell.align = item.align_given ? item.align : section.align;
        cell.bold = item.bold;
      }
      std::string value = NormalizeLines(ItemValue(item, params, row, captions_));
      if (item.kind == LayoutItem::Kind::kSignature) {
        cell.signature = true;
      } else if (item.kind != LayoutItem::Kind::kText && !item.caption.empty()) {
        std::string label = item.caption + ": ";
        std::string indent(vcl::Utf8Length(label), ' ');
        std::string joined = label;
        size_t start = 0;
        for (size_t end; (end = value.find('\n', start)) != std::string::npos; start = end + 1) {
          joined.append(value, start, end + 1 - start);
          joined += indent;
        }
        joined.append(value, start);
        value = std::move(joined);
      }
      cell.text = std::move(value);
      const bool joins = !item.column.empty() && last_x >= 0 && cell.x > last_x && !bands.empty();
      if (!joins) bands.push_back(SectionBand(number, section));
      last_x = item.column.empty() ? -1 : cell.x;
      bands.back().cells.push_back(std::move(cell));
    }
    for (size_t i = 0; i < bands.size(); ++i) {
      Band& band = bands[i];
      if (i > 0) {
        band.rule_above = false;
        band.space_before = 0;
      }
      if (i + 1 < bands.size()) {
        band.rule_below = false;
        band.keep_with_next = true;
      }
      Emit(band, i == 0 ? &section : nullptr, &params);
    }
  }

  Band SectionBand(int number, const LayoutSection& section) const {
    Band band;
    StartSectionBand(band, number, section);
    return band;
  }

  // Makes `band` a band of the section as the layout describes it; its cells
  // are left for the caller.
  static void StartSectionBand(Band& band, int number, const LayoutSection& section) {
    static_cast<BandLook&>(band) = section;
    band.kind = Band::Kind::kSection;
    band.section = number;
    band.outline.clear();
  }

  // Where a table item sits: its grid column(s), else by its position.
  BandCell Placed(const LayoutSection& section, size_t position) const {
    const LayoutItem& item = section.items[position];
    BandCell cell;
    cell.bold = item.bold;
    cell.wrap = item.wrap;
    const auto& columns = grid_.columns;
    int index = item.column.empty() ? static_cast<int>(position) : layout_.ColumnIndex(item.column);
    if (!columns.empty() && index < static_cast<int>(columns.size())) {
      int last = std::min<int>(index + item.span, static_cast<int>(columns.size())) - 1;
      cell.column = index;
      cell.span = last - index + 1;
      cell.x = columns[index].x;
      cell.width = columns[last].x + columns[last].width - cell.x;
      cell.align = item.align_given ? item.align : columns[index].align;
      return cell;
    }
    // No grid: items side by side by their widths, in their section's order.
    cell.column = index;
    for (size_t i = 0; i < position; ++i) cell.x += ImplicitWidth(section.items[i]) + kColumnGap;
    cell.width = ImplicitWidth(item);
    cell.align = item.align;
    return cell;
  }

  BandCell FullWidth(std::string text, bool wrap) const {
    BandCell cell;
    cell.x = 0;
    cell.width = grid_.width;
    cell.wrap = wrap;
    cell.text = std::move(text);
    return cell;
  }

  // The column captions over a section: made once per section, then copied
  // into one band kept for it, whose buffers serve every later heading.
  void EmitHeadingBand(int number, const LayoutSection& section) {
    auto [made, added] = heading_bands_.try_emplace(&section);
    if (added) made->second = HeadingBand(number, section);
    heading_band_ = made->second;
    Send(heading_band_);
  }

  Band HeadingBand(int number, const LayoutSection& section) {
    Band band;
    band.kind = Band::Kind::kHeading;
    band.section = number;
    band.size = section.size;
    band.bold = true;
    band.rule_below = true;
    band.keep_with_next = true;
    band.space_before = section.space_before;
    if (AnyCaption(section)) {
      for (size_t i = 0; i < section.items.size(); ++i) {
        BandCell cell = PlacedCells(section)[i];
        cell.wrap = false;
        cell.text = section.items[i].caption;
        band.cells.push_back(std::move(cell));
      }
    } else {
      for (size_t i = 0; i < grid_.columns.size(); ++i) {
        const GridColumn& c = grid_.columns[i];
        BandCell cell;
        cell.column = static_cast<int>(i);
        cell.x = c.x;
        cell.width = c.width;
        cell.align = c.align;
        cell.text = c.caption;
        band.cells.push_back(std::move(cell));
      }
    }
    return band;
  }

  void Emit(Band& band, const LayoutSection* section = nullptr,
            const TnpqPowerParam* params = nullptr) {
    if (section && section->outline && uses_outlines_ &&
        (section->outline_after.empty() ||
         std::find(section->outline_after.begin(), section->outline_after.end(), previous_) !=
             section->outline_after.end())) {
      if (!section->outline_template.empty()) {
        LayoutItem text;
        text.kind = LayoutItem::Kind::kTemplate;
        text.name = section->outline_template;
        band.outline = FirstLine(ItemValue(text, *params, nullptr, captions_));
      }
      for (const BandCell& cell : band.cells) {
        if (!band.outline.empty()) break;
        band.outline = FirstLine(cell.text);
      }
    }
    printed_ = true;
    Send(band);
  }

  // A band of a section placed after another waits for that one's next
  // print; the space before the group goes before the band it now follows.
  void Send(Band& band) {
    if (holding_) {
      // Swapped into the list, so that the band's buffers go on serving
      // the caller and the list's bands keep theirs from hold to hold.
      if (held_count_ == held_.size()) held_.emplace_back();
      std::swap(held_[held_count_++], band);
      return;
    }
    if (held_count_ > 0 && band.section == held_for_) {
      band.space_before = std::max(band.space_before, held_.front().space_before);
      held_.front().space_before = 0;
    }
    Deliver(band);
  }

  void ReleaseHeld() {
    for (size_t i = 0; i < held_count_; ++i) Deliver(held_[i]);
    held_count_ = 0;
  }

  // Zebra shading goes by the order bands are drawn in.
  void Deliver(Band& band) {
    if (band.kind == Band::Kind::kSection && zebra_.count(band.section)) {
      band.shade = band.shade || (zebra_count_++ % 2 == 1);
    }
    consumer_.OnBand(band);
  }

  void Message(const std::string& text, bool bold) {
    ReleaseHeld();
    messages_ = true;
    run_ = -1;
    Band band;
    band.kind = Band::Kind::kMessage;
    band.bold = bold;
    band.cells.push_back(FullWidth(NormalizeLines(text), true));
    consumer_.OnBand(band);
  }

  std::string UndescribedText(const TnpqPowerParam& params, const vcl::TClientDataSet* row) {
    std::string line;
    for (const auto& [name, value] : UndescribedSection(params, row)) {
      if (!line.empty()) line += "  ";
      line += name + ": ";
      auto lines = SplitLines(value);
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i) line += " / ";
        line += lines[i];
      }
    }
    return line;
  }

  void UpdateHeading(const TnpqPowerParam& params) {
    // Values as they were at the last print give the same lines.
    bool same = heading_sent_;
    for (size_t i = 0; same && i < layout_.heading.size(); ++i) {
      same = params.ValueView(layout_.heading[i]) == heading_values_[i];
    }
    if (same) return;
    heading_scratch_.clear();
    heading_values_.clear();
    for (const std::string& name : layout_.heading) {
      heading_values_.emplace_back(params.ValueView(name));
      for (std::string_view line : SplitLines(heading_values_.back())) {
        if (!line.empty()) heading_scratch_.emplace_back(line);
      }
    }
    if (!heading_sent_ || heading_scratch_ != heading_) {
      heading_.swap(heading_scratch_);
      heading_sent_ = true;
      consumer_.OnHeading(heading_);
    }
  }

  const TnLayout layout_;
  const Grid grid_;
  const std::set<int> zebra_;
  BandConsumer& consumer_;
  const bool uses_outlines_;
  TnpqPowerParam final_values_;
  ObjectCaptions captions_;
  std::vector<std::string> heading_, heading_scratch_;
  std::vector<std::string> heading_values_;  // the heading parameters' values last seen
  std::unordered_map<const LayoutSection*, std::vector<BandCell>> placed_;
  Band band_;  // the band each table print is built in
  std::unordered_map<const LayoutSection*, Band> heading_bands_;
  Band heading_band_;  // the heading band each print of a heading is sent in
  bool heading_sent_ = false;
  bool printed_ = false;
  bool messages_ = false;
  int run_ = -1;
  int previous_ = -1;
  // Bands of a section placed after the next print of held_for_: the first
  // held_count_ of held_.
  std::vector<Band> held_;
  size_t held_count_ = 0;
  int held_for_ = -1;
  bool holding_ = false;    // the section being printed is one placed after another
  int zebra_count_ = 0;
};

}  // namespace

std::unique_ptr<TnReportSink> MakeBandSink(const TnLayout& layout, std::vector<int> zebra,
                                           BandConsumer& consumer) {
  return std::make_unique<BandSink>(layout, std::move(zebra), consumer);
}

}  // namespace printworks
