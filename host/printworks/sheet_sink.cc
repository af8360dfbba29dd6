// The spreadsheet renderings (xlsx and csv): one row per printed line, one
// column per grid column, typed cells. The column-heading bands become the
// sheet's heading row (written once by the sheet writer); every other band is
// a row whose cells go to the grid columns they start in, typed by the
// column: whole numbers, quantities and money as numbers (their texts are in
// the host's locale), dates as dates. A cell spanning several columns, a
// lines band and a value that does not read as its column's kind stay text.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "host/printworks/band.h"
#include "host/printworks/page_sinks.h"
#include "host/printworks/spreadsheet.h"
#include "host/vcl/strings.h"

namespace printworks {

namespace {

CellKind KindOf(ValueType type) {
  switch (type) {
    case ValueType::kInteger: return CellKind::kWholeNumber;
    case ValueType::kQuantity: return CellKind::kQuantity;
    case ValueType::kMoney: return CellKind::kMoney;
    case ValueType::kDate: return CellKind::kDate;
    case ValueType::kText: break;
  }
  return CellKind::kText;
}

class SheetRows : public BandConsumer {
 public:
  bool UsesOutlines() const override { return false; }
  SheetRows(std::ostream& out, const TnLayout& layout, bool xlsx) {
    for (const GridColumn& c : SheetGrid(layout)) {
      starts_.push_back(c.x);
      columns_.push_back({c.caption, KindOf(c.type), c.picture});
    }
    if (columns_.empty()) columns_.push_back({layout.title, CellKind::kText, ""});
    writer_ = xlsx ? MakeXlsxWriter(out, columns_, layout.title) : MakeCsvWriter(out, columns_);
  }

  void OnHeading(const std::vector<std::string>&) override {}
  void OnPageEnd() override {}

  void OnBand(const Band& band) override {
    if (band.kind == Band::Kind::kHeading) return;
    row_.cells.assign(columns_.size(), SheetCell::Empty());
    row_.bold = band.bold;
    bool any = false;
    for (const BandCell& cell : band.cells) {
      std::string text = cell.text;
      std::replace(text.begin(), text.end(), '\n', ' ');
      if (vcl::Trim(text).empty()) continue;
      const size_t index = Column(cell.x);
      const bool single = cell.column >= 0 && cell.span == 1 &&
                          (index + 1 >= starts_.size() || cell.x + cell.width <= starts_[index + 1]);
      SheetCell& target = row_.cells[index];
      if (target.type == SheetCell::Type::kText) {
        target.text += " " + text;
      } else {
        target = single ? CellFromPrintedText(columns_[index], text) : SheetCell::Text(text);
      }
      any = true;
    }
    if (any) writer_->AddRow(row_);
  }

  void Finish() override { writer_->Finish(); }

 private:
  // The column a cell starting at `x` goes to: the last one starting at or before it.
  size_t Column(int x) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), x);
    return it == starts_.begin() ? 0 : static_cast<size_t>(it - starts_.begin()) - 1;
  }

  std::vector<int> starts_;
  std::vector<SheetColumn> columns_;
  std::unique_ptr<SheetWriter> writer_;
  SheetRow row_;
};

class SheetSink : public ForwardingSink {
 public:
  SheetSink(std::ostream& out, const TnLayout& layout, bool xlsx) : rows_(out, layout, xlsx) {
    SetTarget(MakeBandSink(layout, {}, rows_));
  }

 private:
  SheetRows rows_;
};

}  // namespace

std::unique_ptr<TnReportSink> MakeXlsxSink(std::ostream& out, const TnLayout& layout) {
  return std::make_unique<SheetSink>(out, layout, true);
}

std::unique_ptr<TnReportSink> MakeCsvSink(std::ostream& out, const TnLayout& layout) {
  return std::make_unique<SheetSink>(out, layout, false);
}

}  // namespace printworks
