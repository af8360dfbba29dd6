// The pdf rendering: the report's pages written as a PDF file of our own
// making (pdf_file.h), with DejaVu Sans embedded as subsets (pdf_face.h).
// Bands are laid out by the paginator and each page is made as soon as it
// is closed: its header (title, office heading, date issued), its bands
// (shading, rules, text placed glyph by glyph from the font's advances) and
// its footer, whose "Página X de Y" is a small form drawn by reference and
// written at the end, when Y is known. The run's thread lays the pages out;
// each closed page goes, as its laid-out bands, to a thread of its own that
// makes its operators, compresses and writes them, so that this work
// overlaps the report's queries and layout. Every group heading becomes a
// bookmark. The file is PDF/A-2b (pdf_archive.h): metadata, output intent,
// identifier, fonts embedded, no transparency. Built as a module of its
// own, loaded only when a pdf is asked for (see optional_renderings.h).
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/printworks/band.h"
#include "host/printworks/optional_renderings.h"
#include "host/printworks/page_sinks.h"
#include "host/printworks/paginator.h"
#include "host/printworks/pdf_archive.h"
#include "host/printworks/pdf_face.h"
#include "host/printworks/pdf_file.h"
#include "host/printworks/pdf_font.h"
#include "host/printworks/pdf_object.h"
#include "host/vcl/exceptions.h"

namespace printworks {

namespace {

using pdf::Faces;
using pdf::Font;
using pdf::Fonts;
using pdf::GlyphLine;
using pdf::GlyphMeasure;
using pdf::TextRun;

constexpr double kShade = 0.90;
constexpr const char* kWriteFailed = "não foi possível escrever o documento PDF";
constexpr const char* kFooterForm = "Ft";  // the footer's name in a page's resources

// A page as the run's thread closed it: its number, heading and laid-out
// bands, and the numbers of its objects in the file.
struct PageDrawing {
  int number = 0;
  std::vector<std::string> heading;
  std::vector<std::pair<LaidBand, double>> bands;  // with each band's top
  int page = 0, contents = 0, footer = 0;
  std::string packed;  // the operators, compressed, once drawn
};

// A bookmark: its title and where it opens.
struct Outline {
  std::string title;
  int page;
  double x, y;
};

// Makes a page's operators: header, bands, footer form reference. Runs on
// the drawing thread (and, once the pages are drawn, for the footers).
class PageMaker {
 public:
  PageMaker(const PageGeometry& geometry, const std::string& title, const PageOptions& options,
            Faces& faces)
      : geometry_(geometry), title_(title), options_(options), fonts_(faces) {}

  // The page's operators into `content`.
  void Make(const PageDrawing& page, std::string& content) {
    content_ = &content;
    content.clear();
    text_.Clear();
    fill_gray_ = 0;
    line_width_ = -1;
    // PDF counts y from the bottom; the page is drawn from the top.
    content += "1 0 0 -1 0 ";
    pdf::AppendNumber(content, geometry_.height);
    content += " cm\n";
    Header(page.heading);
    for (const auto& [band, y] : page.bands) PlaceBand(band, y, page.number);
    // Text goes over the page's shading and rules, then the footer's form.
    text_.AppendTo(content);
    pdf::AppendName(content, kFooterForm);
    content += " Do\n";
  }

  // "Página X de Y" as a form's operators, in the page's coordinates.
  void Footer(int number, int pages, std::string& content) {
    const double left = geometry_.margin_left;
    const double right = geometry_.width - geometry_.margin_right;
    const double foot = geometry_.BodyBottom() + 4;
    content.clear();
    text_.Clear();
    Text("Página " + std::to_string(number) + " de " + std::to_string(pages), left, foot + 2,
         right - left, geometry_.font_size - 1, false, Align::kRight);
    text_.AppendTo(content);
  }

  const std::vector<Outline>& outlines() const { return outlines_; }

 private:
  void Header(const std::vector<std::string>& heading) {
    const double left = geometry_.margin_left;
    const double right = geometry_.width - geometry_.margin_right;
    double y = geometry_.margin_top;
    Text(title_, left, y, right - left, geometry_.title_size, true, Align::kLeft);
    Text("Emitido em " + options_.issued, left, y + geometry_.title_size * 0.35,
         right - left, geometry_.font_size - 1, false, Align::kRight);
    y += geometry_.title_size * 1.4;
    for (const std::string& line : heading) {
      Text(line, left, y, right - left, geometry_.font_size, false, Align::kLeft);
      y += geometry_.HeadingLineHeight();
    }
    Rule(left, right, y + geometry_.header_gap / 3, 0.8);
    const double foot = geometry_.BodyBottom() + 4;
    Rule(left, right, foot, 0.5);
    Text(options_.version, left, foot + 2, right - left, geometry_.font_size - 1, false,
         Align::kLeft);
  }

  void PlaceBand(const LaidBand& band, double y, int page) {
    const double line = geometry_.LineHeight(band.size);
    const double pad = BandPadding(band);
    const double height = band.rows * line + 2 * pad;
    const double left = geometry_.margin_left;
    const double right = geometry_.width - geometry_.margin_right;
    const double unit = geometry_.Unit();
    if (band.shade) Fill(left - 2, y, right - left + 4, height, kShade);
    if (band.rule_above) Rule(left, right, y, 0.6);
    if (band.rule_below) Rule(left, right, y + height, 0.6);
    if (!band.outline.empty()) outlines_.push_back({band.outline, page, left, y});
    const double text_offset = (line - band.size * 1.17) / 2;
    for (const LaidCell& cell : band.cells) {
      const double x = left + cell.x * unit;
      const double w = cell.width * unit;
      double row_y = y + pad + text_offset;
      if (cell.signature) {
        const double rule_y = y + pad + (kSignatureRows - 1) * line - line * 0.3;
        Rule(x + w * 0.06, x + w * 0.94, rule_y, 0.6);
        row_y += (kSignatureRows - 1) * line;
      }
      for (const std::string& text : cell.lines) {
        const Align align = cell.signature ? Align::kCenter : cell.align;
        if (band.kind == Band::Kind::kHeading) {
          HeadingText(text, x, row_y, w, band.size, cell.bold, align);
        } else if (!text.empty()) {
          Text(text, x, row_y, w, band.size, cell.bold, align);
        }
        row_y += line;
      }
    }
  }

  // One line of text in a box of width `w`, its top at y, cut with an
  // ellipsis when longer.
  void Text(const std::string& text, double x, double y, double w, double size, bool bold,
            Align align) {
    Font& font = fonts_.Get(size, bold);
    const GlyphLine& line = font.Line(text, w);
    if (line.glyphs.empty()) return;
    text_.Show(font, line, x + Offset(line.width, w, align), y + font.Ascent());
  }

  static double Offset(double used, double width, Align align) {
    if (align == Align::kRight) return width - used;
    if (align == Align::kCenter) return (width - used) / 2;
    return 0;
  }

  // A column heading wider than its column (bold "Código" over five-digit
  // codes) takes the gap beside it, on the side away from its alignment,
  // rather than being cut.
  void HeadingText(const std::string& text, double x, double y, double w, double size,
                   bool bold, Align align) {
    if (text.empty()) return;
    const double gap = kColumnGap * geometry_.Unit();
    if (fonts_.Get(size, bold).Width(text) > w) {
      if (align == Align::kRight) x -= gap;
      if (align == Align::kCenter) x -= gap / 2;
      w += gap;
    }
    Text(text, x, y, w, size, bold, align);
  }

  void Fill(double x, double y, double w, double h, double gray) {
    std::string& c = *content_;
    if (gray != fill_gray_) {
      pdf::AppendNumber(c, gray);
      c += " g\n";
      fill_gray_ = gray;
    }
    for (double v : {x, y, w, h}) {
      pdf::AppendNumber(c, v);
      c += ' ';
    }
    c += "re f\n";
  }

  void Rule(double x0, double x1, double y, double width) {
    std::string& c = *content_;
    if (width != line_width_) {
      pdf::AppendNumber(c, width);
      c += " w\n";
      line_width_ = width;
    }
    for (double v : {x0, y}) {
      pdf::AppendNumber(c, v);
      c += ' ';
    }
    c += "m ";
    for (double v : {x1, y}) {
      pdf::AppendNumber(c, v);
      c += ' ';
    }
    c += "l S\n";
  }

  const PageGeometry geometry_;
  const std::string title_;
  const PageOptions options_;
  Fonts fonts_;
  TextRun text_;
  std::string* content_ = nullptr;
  double fill_gray_ = 0, line_width_ = -1;
  std::vector<Outline> outlines_;
};

// Draws pages on a thread of its own, in the order they are handed over:
// each page's operators made and compressed. The drawn pages come back to
// the run's thread, which writes them: only that thread touches the output,
// which the host checks between the report's sections. At most kWindow
// pages wait to be drawn: Submit waits while the window is full, so memory
// stays bounded however fast pages are laid out. A failure while drawing
// reaches the run at its next Submit or at Drain. Ending the drawer (also
// when the run raised or was cancelled) drops the pages still waiting and
// joins the thread.
class PageDrawer {
 public:
  static constexpr size_t kWindow = 4;

  PageDrawer(PageMaker& maker, int level)
      : maker_(maker), deflater_(level), thread_([this] { Run(); }) {}
  ~PageDrawer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    thread_.join();
  }
  PageDrawer(const PageDrawer&) = delete;
  PageDrawer& operator=(const PageDrawer&) = delete;

  // Hands a page over; returns the pages drawn since the last call, in
  // their order, to be written.
  std::vector<PageDrawing> Submit(PageDrawing page) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kWindow || error_; });
    if (error_) std::rethrow_exception(error_);
    queue_.push_back(std::move(page));
    lock.unlock();
    ready_.notify_one();
    lock.lock();
    return std::exchange(drawn_, {});
  }

  // Waits until every page handed over is drawn; returns those not yet
  // returned.
  std::vector<PageDrawing> Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return (queue_.empty() && !drawing_) || error_; });
    if (error_) std::rethrow_exception(error_);
    return std::exchange(drawn_, {});
  }

  // An empty page to lay out, reusing the arrays of one already written.
  PageDrawing Blank() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return PageDrawing();
    PageDrawing page = std::move(spare_.back());
    spare_.pop_back();
    return page;
  }

  // A written page, for Blank.
  void Recycle(PageDrawing page) {
    page.bands.clear();
    page.packed.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < kWindow) spare_.push_back(std::move(page));
  }

 private:
  void Draw(PageDrawing& page) {
    maker_.Make(page, content_);
    page.packed.assign(deflater_.Compress(content_));
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      PageDrawing page = std::move(queue_.front());
      queue_.pop_front();
      drawing_ = true;
      lock.unlock();
      room_.notify_one();
      std::exception_ptr error;
      try {
        Draw(page);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      drawn_.push_back(std::move(page));
      drawing_ = false;
      if (error) error_ = error;
      room_.notify_all();
      if (error_) return;
    }
  }

  PageMaker& maker_;
  pdf::Deflater deflater_;
  std::string content_;  // the page being drawn, its buffer reused
  std::mutex mutex_;
  std::condition_variable ready_;  // a page waits, or the drawer ends
  std::condition_variable room_;   // a page was taken or drawn, or drawing failed
  std::deque<PageDrawing> queue_;
  std::vector<PageDrawing> drawn_;  // drawn, not yet returned
  std::vector<PageDrawing> spare_;  // written pages, emptied, for Blank
  bool drawing_ = false;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: starts once the rest is ready
};

class PdfWriter : public PageWriter {
 public:
  PdfWriter(std::ostream& out, const PageGeometry& geometry, const std::string& title,
            const PageOptions& options)
      : file_(out, kCompression), geometry_(geometry), title_(title), options_(options),
        measure_fonts_(faces_), maker_(geometry, title, options, faces_),
        drawer_(maker_, kCompression) {
    pages_ = file_.Reserve();
    font_dictionary_ = file_.Reserve();
    page_entries_.Name("Type", "Page")
        .Ref("Parent", pages_)
        .Put("MediaBox", pdf::Array().Numbers({0, 0, geometry_.width, geometry_.height}));
  }

  Fonts& fonts() { return measure_fonts_; }

  bool TakesPagesUnnumbered() const override { return true; }

  void BeginPage(int number, int, const std::vector<std::string>& heading) override {
    drawing_ = drawer_.Blank();
    drawing_.number = number;
    drawing_.heading = heading;
    drawing_.page = file_.Reserve();
    drawing_.contents = file_.Reserve();
    drawing_.footer = file_.Reserve();
    footers_.push_back(drawing_.footer);
    page_objects_.push_back(drawing_.page);
    if (number == 1 && !heading.empty()) author_ = heading[0];
  }

  void DrawBand(const LaidBand& band, double y) override { drawing_.bands.emplace_back(band, y); }
  void TakeBand(LaidBand&& band, double y) override {
    drawing_.bands.emplace_back(std::move(band), y);
  }

  void EndPage() override {
    Write(drawer_.Submit(std::move(drawing_)));
    drawing_ = PageDrawing();
  }

  void Finish(int pages) override {
    Write(drawer_.Drain());
    WriteFooters(pages);
    WriteFonts();
    const int outlines = WriteOutlines();
    pdf::Array kids;
    for (int page : page_objects_) kids.Ref(page);
    file_.Object(pages_, pdf::Dictionary()
                             .Name("Type", "Pages")
                             .Integer("Count", static_cast<long long>(page_objects_.size()))
                             .Put("Kids", kids));
    pdf::Dictionary catalog;
    catalog.Name("Type", "Catalog").Ref("Pages", pages_);
    if (outlines) catalog.Ref("Outlines", outlines).Name("PageMode", "UseOutlines");
    const pdf::DocumentInfo document = Information();
    pdf::WriteArchiveEntries(file_, document, catalog);
    const int root = file_.Reserve();
    file_.Object(root, catalog);
    const int info = file_.Reserve();
    file_.Object(info, pdf::InfoDictionary(document));
    file_.Finish(root, info);
    ThrowIfFailed();
  }

 private:
  // Page streams are compressed for speed more than size: libdeflate's
  // fastest level gives about the size of zlib's level 3 (KeyMovementReport:
  // 4% over zlib's default) in a third of zlib's time.
  static constexpr int kCompression = 1;

  // Pages drawn, into the file: the content stream, then the page object.
  void Write(std::vector<PageDrawing> pages) {
    for (PageDrawing& page : pages) {
      file_.PackedStream(page.contents, pdf::Dictionary(), page.packed);
      pdf::Dictionary object = page_entries_;
      object
          .Put("Resources", pdf::Dictionary()
                                .Ref("Font", font_dictionary_)
                                .Put("XObject", pdf::Dictionary().Ref(kFooterForm, page.footer)))
          .Ref("Contents", page.contents);
      file_.Object(page.page, object);
      drawer_.Recycle(std::move(page));
    }
    ThrowIfFailed();
  }

  void ThrowIfFailed() {
    if (!file_.failed()) return;
    // The caller tells a failed write by the stream's state and its reason
    // by errno.
    if (file_.error() != 0) errno = file_.error();
    throw vcl::Exception(kWriteFailed);
  }

  // Each page's "Página X de Y", now that Y is known.
  void WriteFooters(int pages) {
    const pdf::Dictionary form =
        pdf::Dictionary()
            .Name("Type", "XObject")
            .Name("Subtype", "Form")
            .Put("BBox", pdf::Array().Numbers({0, 0, geometry_.width, geometry_.height}))
            .Put("Resources", pdf::Dictionary().Ref("Font", font_dictionary_));
    std::string content;
    for (size_t i = 0; i < footers_.size(); ++i) {
      maker_.Footer(static_cast<int>(i + 1), pages, content);
      file_.Stream(footers_[i], form, content, false);
    }
  }

  void WriteFonts() {
    const int regular = file_.Reserve(), bold = file_.Reserve();
    faces_.regular.WriteTo(file_, regular);
    faces_.bold.WriteTo(file_, bold);
    file_.Object(font_dictionary_, pdf::Dictionary()
                                       .Ref(pdf::FontResourceName(false), regular)
                                       .Ref(pdf::FontResourceName(true), bold));
  }

  // The bookmarks, one level, each opening its page at the band's top.
  int WriteOutlines() {
    const std::vector<Outline>& outlines = maker_.outlines();
    if (outlines.empty()) return 0;
    const int root = file_.Reserve();
    std::vector<int> numbers;
    for (size_t i = 0; i < outlines.size(); ++i) numbers.push_back(file_.Reserve());
    for (size_t i = 0; i < outlines.size(); ++i) {
      const Outline& o = outlines[i];
      pdf::Dictionary item;
      item.Text("Title", o.title).Ref("Parent", root);
      if (i > 0) item.Ref("Prev", numbers[i - 1]);
      if (i + 1 < outlines.size()) item.Ref("Next", numbers[i + 1]);
      item.Put("Dest", pdf::Array()
                           .Ref(page_objects_[static_cast<size_t>(o.page - 1)])
                           .Name("XYZ")
                           .Numbers({o.x, geometry_.height - o.y, 0}));
      file_.Object(numbers[i], item);
    }
    file_.Object(root, pdf::Dictionary()
                           .Name("Type", "Outlines")
                           .Ref("First", numbers.front())
                           .Ref("Last", numbers.back())
                           .Integer("Count", static_cast<long long>(outlines.size())));
    return root;
  }

  pdf::DocumentInfo Information() const {
    pdf::DocumentInfo info;
    info.title = title_;
    info.author = author_;
    info.creator = info.producer = "report-host";
    info.created = options_.created;
    return info;
  }

  pdf::File file_;
  PageGeometry geometry_;
  std::string title_;
  PageOptions options_;
  Faces faces_;
  Fonts measure_fonts_;  // the run's, for wrapping texts
  PageMaker maker_;      // the drawing thread's
  int pages_ = 0, font_dictionary_ = 0;
  pdf::Dictionary page_entries_;  // what every page object holds
  std::vector<int> page_objects_, footers_;
  std::string author_;
  PageDrawing drawing_;  // the page being laid out
  PageDrawer drawer_;    // last: its thread ends before the rest goes
};

// The engine's events -> bands -> pages -> pdf.
class PdfSink : public ForwardingSink {
 public:
  PdfSink(std::ostream& out, const TnLayout& layout, std::vector<int> zebra,
          const PageOptions& options)
      : geometry_(PageGeometry::For(layout.page, MakeGrid(layout).width)),
        writer_(out, geometry_, layout.title, options),
        measure_(writer_.fonts()),
        paginator_(geometry_, measure_, writer_) {
    SetTarget(MakeBandSink(layout, std::move(zebra), paginator_));
  }

 private:
  PageGeometry geometry_;
  PdfWriter writer_;
  GlyphMeasure measure_;
  Paginator paginator_;
};

}  // namespace

}  // namespace printworks

printworks::TnReportSink* AgencyPdfSink(std::ostream& out, const printworks::TnLayout& layout,
                                        std::vector<int> zebra,
                                        const printworks::PageOptions& options) {
  return new printworks::PdfSink(out, layout, std::move(zebra), options);
}
