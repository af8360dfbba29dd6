/*
 * Lays bands out on fixed-size pages and hands them to a PageWriter. OnBand turns each band into a
 * LaidBand and holds keep_with_next bands in pending_ until one that is not; FlushPending then
 * places the group, moving it to a fresh page when it fits a whole page but not the space left.
 * Place splits flowing text over pages line by line. Record either passes each placed part
 * straight to the writer (streaming) or appends a tagged binary record to buffer_, spilled to a
 * temporary file that Replay reads back once the page count is known.
 */
#include "host/printworks/paginator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "host/vcl/exceptions.h"

namespace printworks {

namespace {

// buffer_ is written out once it reaches 1 MiB at a page close, so memory stays bounded.
constexpr size_t kRecordFlushAt = 1 << 20;

// The compact record: little records of plain fields, each a tag byte and
// its fields, read back in the same order.
void PutInt(std::string& out, int v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
// Values are stored as their raw bytes in host size and order, read back by RecordReader in the
// same run.
void PutDouble(std::string& out, double v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// A text is its length as an int followed by its bytes, with no terminator.
void PutText(std::string& out, const std::string& text) {
  PutInt(out, static_cast<int>(text.size()));
  out += text;
}

class RecordReader {
 public:
  explicit RecordReader(std::FILE* file) : file_(file) {}
  // False at end of file, which ends Replay; a short read inside a record throws instead.
  bool Tag(char& tag) { return std::fread(&tag, 1, 1, file_) == 1; }
  int Int() { int v = 0; Read(&v, sizeof v); return v; }
  double Double() { double v = 0; Read(&v, sizeof v); return v; }
  std::string Text() {
    std::string text(static_cast<size_t>(Int()), '\0');
    if (!text.empty()) Read(text.data(), text.size());
    return text;
  }

 private:
  void Read(void* to, size_t n) {
    if (std::fread(to, 1, n, file_) != n) throw vcl::Exception("registro de páginas incompleto");
  }
  std::FILE* file_;
};

}  // namespace

PageGeometry PageGeometry::For(const LayoutPage& page, int grid_width) {
  // Layout margins are in millimetres; 72/25.4 turns them into points, so 12 mm becomes about 34
  // points.
  constexpr double kPointsPerMm = 72.0 / 25.4;
  PageGeometry g;
  if (page.landscape) std::swap(g.width, g.height);
  g.margin_top = page.margin_top * kPointsPerMm;
  g.margin_right = page.margin_right * kPointsPerMm;
  g.margin_bottom = page.margin_bottom * kPointsPerMm;
  g.margin_left = page.margin_left * kPointsPerMm;
  g.font_size = page.font_size;
  // At least 1, so Unit() never divides by zero.
  g.grid_width = std::max(grid_width, 1);
  return g;
}

Paginator::Paginator(const PageGeometry& geometry, TextMeasure& measure, PageWriter& writer)
    : geometry_(geometry), measure_(measure), writer_(writer),
      streaming_(writer.TakesPagesUnnumbered()) {
  if (streaming_) return;  // pages go to the writer as they close
  record_ = std::tmpfile();
  if (!record_) throw vcl::Exception("não foi possível criar o arquivo temporário das páginas");
}

Paginator::~Paginator() {
  if (record_) std::fclose(record_);
}

void Paginator::OnHeading(const std::vector<std::string>& lines) { heading_ = lines; }

void Paginator::OnBand(const Band& band) {
  pending_.push_back(Lay(band));
  // A band kept with the next stays pending; the first band that is not releases the whole group,
  // so a group heading lands on the page of the row after it.
  if (!pending_.back().keep_with_next) FlushPending();
}

void Paginator::OnPageEnd() {
  // With no page open nothing is opened, so repeated page ends, or one just before Finish, leave
  // no empty page.
  FlushPending();
  if (page_open_) ClosePage();
}

void Paginator::Finish() {
  FlushPending();
  if (page_open_) ClosePage();
  if (streaming_) {
    writer_.Finish(pages_);
    return;
  }
  // The part of buffer_ not yet spilled by ClosePage is written and flushed before Replay rewinds
  // the file.
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), record_) != buffer_.size() ||
      std::fflush(record_) != 0) {
    throw vcl::Exception("não foi possível gravar o registro de páginas");
  }
  buffer_.clear();
  Replay();
  writer_.Finish(pages_);
}

LaidBand Paginator::Lay(const Band& band) {
  LaidBand laid;
  // Copies the band's BandLook part in one assignment; the rest is set field by field.
  static_cast<BandLook&>(laid) = band;
  // A size of zero or less means the page's font size.
  if (laid.size <= 0) laid.size = geometry_.font_size;
  laid.kind = band.kind;
  laid.section = band.section;
  laid.outline = band.outline;
  laid.rows = 1;
  bool signature = false;
  for (const BandCell& cell : band.cells) {
    LaidCell c;
    c.x = cell.x;
    c.width = cell.width;
    c.align = cell.align;
    c.bold = cell.bold || band.bold;
    c.signature = cell.signature;
    if (cell.signature) {
      c.lines = CellLines(cell.text);
      signature = true;
      // A signature needs kSignatureRows - 1 rows above its text lines: one name line gives 3 + 1
      // = 4 rows.
      laid.rows = std::max<int>(laid.rows, kSignatureRows - 1 + static_cast<int>(c.lines.size()));
    } else if (cell.wrap) {
      c.lines = measure_.Wrap(cell.text, cell.width * geometry_.Unit(), laid.size, c.bold);
      // An empty wrap still counts as one blank line.
      if (c.lines.empty()) c.lines.emplace_back();
      laid.splittable = true;
    } else {
      c.lines = CellLines(cell.text);
    }
    laid.rows = std::max<int>(laid.rows, static_cast<int>(c.lines.size()));
    laid.cells.push_back(std::move(c));
  }
  // Only a text standing alone flows over pages; a table row stays whole
  // (unless it is taller than a page: see Place).
  laid.flows = laid.splittable && !signature && laid.rows > 1;
  // Only a flowing band of a single cell is splittable; a multi-cell wrapped row keeps flows,
  // which lets Place split it only when it starts on an empty page.
  laid.splittable = laid.flows && laid.cells.size() == 1;
  return laid;
}

double Paginator::Height(const LaidBand& band, int from, bool at_top) const {
  const double line = geometry_.LineHeight(band.size);
  // Padding counts above and below; space_before counts only for the first part and not at the
  // page top. Example: 3 rows at size 10, no rules, gives 3 * 13 + 1.6 = 40.6 points.
  double h = (band.rows - from) * line + 2 * BandPadding(band);
  if (from == 0 && !at_top) h += band.space_before * line;
  return h;
}

void Paginator::FlushPending() {
  if (pending_.empty()) return;
  if (!page_open_) OpenPage(&pending_.front());
  double total = 0;
  for (const LaidBand& band : pending_) total += Height(band, 0, false);
  const double room = geometry_.BodyBottom() - y_;
  // A group moves whole to the next page when it fits there; a lone flowing
  // text starts where it is.
  const bool flows = pending_.size() == 1 && pending_.front().splittable;
  // A group that overruns moves only off a page already holding something, and only if it fits a
  // whole empty page; a taller group starts where it is and breaks in Place.
  if (total > room && !page_empty_ && !flows) {
    const double page = geometry_.BodyBottom() - geometry_.BodyTop(heading_.size());
    if (total <= page) {
      ClosePage();
      OpenPage(&pending_.front());
    }
  }
  for (const LaidBand& band : pending_) Place(band);
  pending_.clear();
}

void Paginator::Place(const LaidBand& band) {
  if (!page_open_) OpenPage(&band);
  const double line = geometry_.LineHeight(band.size);
  int from = 0;
  while (true) {
    const double h = Height(band, from, page_empty_);
    const bool splits = band.splittable || (band.flows && page_empty_);
    // The 0.01 point tolerance absorbs rounding in summed heights; on an empty page a band that
    // cannot split is placed even if it overruns.
    if (y_ + h <= geometry_.BodyBottom() + 0.01 || (page_empty_ && !splits)) {
      // The y given is the text's top: y_ plus the band's space_before, since h less its rows and
      // padding leaves just that.
      Record(band, from, band.rows, y_ + (h - (band.rows - from) * line - 2 * BandPadding(band)));
      y_ += h;
      page_empty_ = false;
      break;
    }
    if (splits) {
      // space_before is paid only when the band starts below other content.
      const double space = from == 0 && !page_empty_ ? band.space_before * line : 0;
      const int fit = static_cast<int>(
          std::floor((geometry_.BodyBottom() - y_ - space - 2 * BandPadding(band)) / line));
      if (fit >= 1) {
        Record(band, from, from + fit, y_ + space);
        from += fit;
      }
      if (fit >= 1 || !page_empty_) {
        ClosePage();
        OpenPage(&band);
      }
      continue;
    }
    ClosePage();
    OpenPage(&band);
  }
  // Kept so OpenPage can repeat the last column-heading band.
  if (band.kind == Band::Kind::kHeading) last_heading_ = std::make_unique<LaidBand>(band);
}

void Paginator::OpenPage(const LaidBand* next) {
  ++pages_;
  page_open_ = true;
  page_empty_ = true;
  // The body starts under the header, which grows with the heading lines.
  y_ = geometry_.BodyTop(heading_.size());
  if (streaming_) {
    // A streaming writer gets total 0; it learns the count at Finish.
    writer_.BeginPage(pages_, 0, heading_);
  } else {
    buffer_ += 'P';
    PutInt(buffer_, static_cast<int>(heading_.size()));
    for (const std::string& line : heading_) PutText(buffer_, line);
  }
  // Repeated only before a band that asks for it and is not itself a heading; its bookmark is
  // dropped so the outline gets one entry, and it sits flush at the top.
  if (next && next->repeat_headings && next->kind != Band::Kind::kHeading && last_heading_) {
    LaidBand repeated = *last_heading_;
    repeated.outline.clear();
    repeated.space_before = 0;
    const double h = Height(repeated, 0, true);
    Record(repeated, 0, repeated.rows, y_);
    y_ += h;
  }
}

void Paginator::ClosePage() {
  page_open_ = false;
  if (streaming_) {
    writer_.EndPage();
    return;
  }
  buffer_ += 'E';
  // The size check runs once per page, so buffer_ can pass the threshold by one page's records.
  if (buffer_.size() >= kRecordFlushAt) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), record_) != buffer_.size()) {
      throw vcl::Exception("não foi possível gravar o registro de páginas");
    }
    buffer_.clear();
  }
}

// The part [from, to) of a band: rules and bookmark only where the band
// begins or ends.
LaidBand Paginator::Part(const LaidBand& band, int from, int to) {
  LaidBand part;
  part.kind = band.kind;
  part.section = band.section;
  part.size = band.size;
  part.bold = band.bold;
  // Rules go only on the parts holding the band's first and last rows, the bookmark only on the
  // first.
  part.rule_above = band.rule_above && from == 0;
  part.rule_below = band.rule_below && to == band.rows;
  part.shade = band.shade;
  if (from == 0) part.outline = band.outline;
  part.rows = to - from;
  part.cells.resize(band.cells.size());
  for (size_t i = 0; i < band.cells.size(); ++i) {
    const LaidCell& cell = band.cells[i];
    LaidCell& c = part.cells[i];
    c.x = cell.x;
    c.width = cell.width;
    c.align = cell.align;
    c.bold = cell.bold;
    c.signature = cell.signature;
    // A cell with fewer lines than the band's rows gives the part only its lines within [from,
    // to), possibly none.
    const int first = std::min<int>(from, static_cast<int>(cell.lines.size()));
    const int last = std::min<int>(to, static_cast<int>(cell.lines.size()));
    c.lines.assign(cell.lines.begin() + first, cell.lines.begin() + last);
  }
  return part;
}

void Paginator::Record(const LaidBand& band, int from, int to, double y) {
  LaidBand part = Part(band, from, to);
  if (streaming_) {
    writer_.TakeBand(std::move(part), y);
    return;
  }
  buffer_ += 'B';
  PutDouble(buffer_, y);
  PutInt(buffer_, static_cast<int>(part.kind));
  PutInt(buffer_, part.section);
  PutDouble(buffer_, part.size);
  // The four band flags pack into one int as bits 1, 2, 4 and 8, unpacked in the same order by
  // Replay.
  PutInt(buffer_, (part.bold ? 1 : 0) | (part.rule_above ? 2 : 0) | (part.rule_below ? 4 : 0) |
                      (part.shade ? 8 : 0));
  PutText(buffer_, part.outline);
  PutInt(buffer_, part.rows);
  PutInt(buffer_, static_cast<int>(part.cells.size()));
  for (const LaidCell& cell : part.cells) {
    PutInt(buffer_, cell.x);
    PutInt(buffer_, cell.width);
    // Alignment takes the low four bits, bold 16 and signature 32; Replay masks alignment with 15.
    PutInt(buffer_, static_cast<int>(cell.align) | (cell.bold ? 16 : 0) | (cell.signature ? 32 : 0));
    PutInt(buffer_, static_cast<int>(cell.lines.size()));
    for (const std::string& line : cell.lines) PutText(buffer_, line);
  }
}

void Paginator::Replay() {
  // Fields are read in exactly the order OpenPage and Record wrote them.
  std::rewind(record_);
  RecordReader in(record_);
  std::vector<std::string> heading;
  LaidBand band;
  int number = 0;
  char tag = 0;
  while (in.Tag(tag)) {
    if (tag == 'P') {
      heading.resize(static_cast<size_t>(in.Int()));
      for (std::string& line : heading) line = in.Text();
      // Pages are numbered from 1 in recorded order, each given the final total.
      writer_.BeginPage(++number, pages_, heading);
    } else if (tag == 'E') {
      writer_.EndPage();
    } else if (tag == 'B') {
      const double y = in.Double();
      band.kind = static_cast<Band::Kind>(in.Int());
      band.section = in.Int();
      band.size = in.Double();
      const int flags = in.Int();
      band.bold = flags & 1;
      band.rule_above = flags & 2;
      band.rule_below = flags & 4;
      band.shade = flags & 8;
      band.outline = in.Text();
      band.rows = in.Int();
      band.cells.resize(static_cast<size_t>(in.Int()));
      for (LaidCell& cell : band.cells) {
        cell.x = in.Int();
        cell.width = in.Int();
        const int bits = in.Int();
        cell.align = static_cast<Align>(bits & 15);
        cell.bold = bits & 16;
        cell.signature = bits & 32;
        cell.lines.resize(static_cast<size_t>(in.Int()));
        for (std::string& line : cell.lines) line = in.Text();
      }
      writer_.DrawBand(band, y);
    } else {
      // Any other tag byte means the reading has fallen out of step with the record.
      throw vcl::Exception("registro de páginas corrompido");
    }
  }
}

}  // namespace printworks
