// The pdf rendering: the report's pages drawn with Cairo's PDF surface and
// Pango. Bands are laid out by the paginator and drawn in its second pass,
// each page with its header (title, office heading, date issued) and footer
// (version text, "Página X de Y"). Fonts come from fontconfig (DejaVu Sans)
// and are embedded as subsets; every group heading becomes a bookmark.
// Pages are made (header, footer, bands placed as glyph runs) on the run's
// thread and handed to a drawing thread that makes the Cairo calls, so that
// the PDF surface's work on one page overlaps the making of the next ones.
// Built as a module of its own, loaded only when a pdf is asked for (see
// optional_renderings.h).
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <ostream>
#include <string>
#include <vector>

#include "host/printworks/band.h"
#include "host/printworks/optional_renderings.h"
#include "host/printworks/page_sinks.h"
#include "host/printworks/paginator.h"
#include "host/vcl/exceptions.h"

namespace printworks {

namespace {

constexpr const char* kFontFamily = "DejaVu Sans";
constexpr double kShade = 0.90;

// Where Cairo writes the document, and the system's reason (errno) for the
// first write that failed. The writes happen on the drawing thread, whose
// errno is its own; the run reads the reason after the drawing has ended.
struct PdfOutput {
  std::ostream& out;
  int error = 0;
};

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
  auto* output = static_cast<PdfOutput*>(closure);
  output->out.write(reinterpret_cast<const char*>(data), length);
  if (output->out) return CAIRO_STATUS_SUCCESS;
  if (output->error == 0) output->error = errno;
  return CAIRO_STATUS_WRITE_ERROR;
}

// One page as the Cairo calls that draw it, in order. Glyph runs point into
// the page's own arrays of glyphs, clusters and text.
struct DrawStep {
  enum class Kind { kColor, kFill, kRule, kGlyphs, kOutline, kAuthor };
  Kind kind = Kind::kColor;
  double a = 0, b = 0, c = 0, d = 0;  // color: r g b; fill: x y w h; rule: x0 x1 y width
  cairo_scaled_font_t* font = nullptr;  // glyphs: the font of the run
  size_t glyph_from = 0, glyph_count = 0, cluster_from = 0, cluster_count = 0;
  size_t text_from = 0, text_size = 0;
  std::string name, link;  // outline: title and destination; author: the name
};

struct PageDrawing {
  std::vector<DrawStep> steps;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;  // the utf-8 text of the glyphs, one cluster per character
};

// Makes a page's Cairo calls.
void DrawPage(const PageDrawing& page, cairo_t* cr, cairo_surface_t* surface) {
  for (const DrawStep& step : page.steps) {
    switch (step.kind) {
      case DrawStep::Kind::kColor:
        cairo_set_source_rgb(cr, step.a, step.b, step.c);
        break;
      case DrawStep::Kind::kFill:
        cairo_rectangle(cr, step.a, step.b, step.c, step.d);
        cairo_fill(cr);
        break;
      case DrawStep::Kind::kRule:
        cairo_set_line_width(cr, step.d);
        cairo_move_to(cr, step.a, step.c);
        cairo_line_to(cr, step.b, step.c);
        cairo_stroke(cr);
        break;
      case DrawStep::Kind::kGlyphs:
        cairo_set_scaled_font(cr, step.font);
        cairo_show_text_glyphs(cr, page.text.data() + step.text_from,
                               static_cast<int>(step.text_size), page.glyphs.data() + step.glyph_from,
                               static_cast<int>(step.glyph_count),
                               page.clusters.data() + step.cluster_from,
                               static_cast<int>(step.cluster_count),
                               static_cast<cairo_text_cluster_flags_t>(0));
        break;
      case DrawStep::Kind::kOutline:
        cairo_pdf_surface_add_outline(surface, CAIRO_PDF_OUTLINE_ROOT, step.name.c_str(),
                                      step.link.c_str(), static_cast<cairo_pdf_outline_flags_t>(0));
        break;
      case DrawStep::Kind::kAuthor:
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, step.name.c_str());
        break;
    }
  }
  cairo_show_page(cr);
}

// Draws pages on a thread of its own, in the order they are handed over. At
// most kWindow pages wait to be drawn: Submit waits while the window is
// full, so memory stays bounded however fast pages are made. A failure while
// drawing reaches the run at its next Submit or at Drain. Ending the drawer
// (also when the run raised or was cancelled) drops the pages still waiting
// and joins the thread.
class PageDrawer {
 public:
  static constexpr size_t kWindow = 4;

  PageDrawer(cairo_t* cr, cairo_surface_t* surface)
      : cr_(cr), surface_(surface), thread_([this] { Run(); }) {}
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

  void Submit(PageDrawing page) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kWindow || error_; });
    if (error_) std::rethrow_exception(error_);
    queue_.push_back(std::move(page));
    lock.unlock();
    ready_.notify_one();
  }

  // An empty page to make, reusing the arrays of one already drawn.
  PageDrawing Blank() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return PageDrawing();
    PageDrawing page = std::move(spare_.back());
    spare_.pop_back();
    return page;
  }

  // Waits until every page handed over is drawn.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return (queue_.empty() && !drawing_) || error_; });
    if (error_) std::rethrow_exception(error_);
  }

 private:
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
        DrawPage(page, cr_, surface_);
      } catch (...) {
        error = std::current_exception();
      }
      page.steps.clear();
      page.glyphs.clear();
      page.clusters.clear();
      page.text.clear();
      lock.lock();
      if (spare_.size() < kWindow) spare_.push_back(std::move(page));
      drawing_ = false;
      if (error) error_ = error;
      room_.notify_all();
      if (error_) return;
    }
  }

  cairo_t* cr_;
  cairo_surface_t* surface_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a page waits, or the drawer ends
  std::condition_variable room_;   // a page was taken or drawn, or drawing failed
  std::deque<PageDrawing> queue_;
  std::vector<PageDrawing> spare_;  // drawn pages, emptied, for Blank
  bool drawing_ = false;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: starts once the rest is ready
};

// A line of text as a font draws it in a box of a given width.
struct Shaped {
  std::vector<cairo_glyph_t> glyphs;  // x from the line's left end
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;  // what the glyphs draw, the ellipsis included when cut
  double width = 0;  // how wide the glyphs are
};

// The lines a font has shaped lately, by text and box width: reports draw
// the same headings, column titles, dates and descriptions on page after
// page. Bounded: two generations of at most kKept lines each; a line found
// in the older one moves to the newer, and when the newer is full the older
// is dropped. Long texts are shaped each time (they seldom repeat whole).
class ShapedLines {
 public:
  static constexpr size_t kKept = 1024;
  static constexpr size_t kLongest = 96;  // bytes

  template <typename ShapeFn>
  const Shaped& Of(std::string_view text, double width, ShapeFn shape) {
    if (text.size() > kLongest) {
      scratch_.glyphs.clear();
      scratch_.clusters.clear();
      scratch_.text.clear();
      shape(scratch_);
      return scratch_;
    }
    const KeyView key{text, width};
    if (auto it = newer_.find(key); it != newer_.end()) return it->second;
    Shaped found;
    if (auto it = older_.find(key); it != older_.end()) {
      found = std::move(it->second);
      older_.erase(it);
    } else {
      shape(found);
    }
    if (newer_.size() >= kKept) {
      older_ = std::move(newer_);
      newer_.clear();
    }
    return newer_.emplace(Key{std::string(text), width}, std::move(found)).first->second;
  }

 private:
  struct Key {
    std::string text;
    double width;
  };
  struct KeyView {
    std::string_view text;
    double width;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(const KeyView& k) const {
      return std::hash<std::string_view>()(k.text) ^ (std::hash<double>()(k.width) * 31);
    }
    size_t operator()(const Key& k) const { return (*this)(KeyView{k.text, k.width}); }
  };
  struct Equal {
    using is_transparent = void;
    static KeyView View(const Key& k) { return {k.text, k.width}; }
    static KeyView View(const KeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return View(a).width == View(b).width && View(a).text == View(b).text;
    }
  };
  using Map = std::unordered_map<Key, Shaped, Hash, Equal>;
  Map newer_, older_;
  Shaped scratch_;
};

// A font (family, size, weight) found through Pango and fontconfig, drawn
// with Cairo's glyph calls. Each character's glyph and advance are looked up
// once and kept, so that laying out and drawing a text is a walk over its
// characters: reports draw the same few hundred characters millions of
// times. The text goes with its glyphs, so the pdf's text is searchable.
class Font {
 public:
  Font(PangoFontMap* map, PangoContext* context, double size, bool bold) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, kFontFamily);
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    font_ = pango_font_map_load_font(map, context, desc);
    pango_font_description_free(desc);
    if (!font_) throw vcl::Exception(std::string("fonte não encontrada: ") + kFontFamily);
    scaled_ = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font_));
    if (!scaled_) throw vcl::Exception(std::string("fonte sem contorno: ") + kFontFamily);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(scaled_, &extents);
    ascent_ = extents.ascent;
    ellipsis_ = Glyph(0x2026);
  }
  ~Font() { g_object_unref(font_); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  double Ascent() const { return ascent_; }

  double Width(std::string_view text) {
    double w = 0;
    for (size_t i = 0; i < text.size();) w += Glyph(NextChar(text, i)).advance;
    return w;
  }

  cairo_scaled_font_t* Scaled() const { return scaled_; }

  // Adds one line, its left end at x and its baseline at y, to the page's
  // glyphs, clusters and text; cut with an ellipsis when wider than `width`.
  void Draw(PageDrawing& page, std::string_view text, double x, double y, double width,
            Align align) {
    const Shaped& line = shaped_.Of(text, width, [&](Shaped& out) { Shape(text, width, out); });
    if (line.text.empty()) return;
    const double left = x + Offset(line.width, width, align);
    for (const cairo_glyph_t& g : line.glyphs) page.glyphs.push_back({g.index, g.x + left, y});
    page.clusters.insert(page.clusters.end(), line.clusters.begin(), line.clusters.end());
    page.text += line.text;
  }

  // Words into lines no wider than `width`; a word wider than a line is
  // broken between characters.
  std::vector<std::string> Wrap(std::string_view text, double width) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
      size_t end = text.find('\n', start);
      WrapParagraph(text.substr(start, end == std::string_view::npos ? end : end - start), width,
                    lines);
      if (end == std::string_view::npos) return lines;
      start = end + 1;
    }
  }

 private:
  struct GlyphInfo {
    unsigned long index = 0;
    double advance = 0;
  };

  // A line's glyphs placed from its left end, each x where the pen stood,
  // and the text they draw (the ellipsis included when cut).
  void Shape(std::string_view text, double width, Shaped& out) {
    std::vector<cairo_glyph_t>& glyphs = out.glyphs;
    std::vector<cairo_text_cluster_t>& clusters = out.clusters;
    advances_.clear();
    double pen = 0;
    size_t used = 0;
    bool cut = false;
    for (size_t i = 0; i < text.size();) {
      const size_t start = i;
      const GlyphInfo& g = Glyph(NextChar(text, i));
      if (pen + g.advance > width + 0.01) {
        // Back off until the ellipsis fits.
        while (!glyphs.empty() && pen + ellipsis_.advance > width + 0.01) {
          pen -= advances_.back();
          advances_.pop_back();
          used -= static_cast<size_t>(clusters.back().num_bytes);
          glyphs.pop_back();
          clusters.pop_back();
        }
        glyphs.push_back({ellipsis_.index, pen, 0});
        clusters.push_back({3, 1});
        pen += ellipsis_.advance;
        cut = true;
        break;
      }
      glyphs.push_back({g.index, pen, 0});
      advances_.push_back(g.advance);
      clusters.push_back({static_cast<int>(i - start), 1});
      pen += g.advance;
      used = i;
    }
    out.text.assign(text.substr(0, cut ? used : text.size()));
    if (cut) out.text += "\u2026";
    out.width = pen;
  }

  static double Offset(double used, double width, Align align) {
    if (align == Align::kRight) return width - used;
    if (align == Align::kCenter) return (width - used) / 2;
    return 0;
  }

  // The code point at text[i], moving i past it; a malformed byte stands for itself.
  static char32_t NextChar(std::string_view text, size_t& i) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (i + static_cast<size_t>(extra) >= text.size()) extra = 0;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += 1 + static_cast<size_t>(extra);
    return c;
  }

  const GlyphInfo& Glyph(char32_t c) {
    if (c < 256 && latin_[c].advance > 0) return latin_[c];
    auto it = others_.find(c);
    if (it != others_.end()) return it->second;
    char utf8[5] = {};
    g_unichar_to_utf8(static_cast<gunichar>(c), utf8);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    GlyphInfo info;
    if (cairo_scaled_font_text_to_glyphs(scaled_, 0, 0, utf8, -1, &glyphs, &count, nullptr,
                                         nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0) {
      info.index = glyphs[0].index;
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(scaled_, glyphs, 1, &extents);
      info.advance = extents.x_advance;
    }
    cairo_glyph_free(glyphs);
    if (c < 256 && info.advance > 0) return latin_[c] = info;
    return others_[c] = info;
  }

  void WrapParagraph(std::string_view text, double width, std::vector<std::string>& lines) {
    size_t line_start = 0, last_break = std::string_view::npos;
    double pen = 0, at_break = 0;
    for (size_t i = 0; i < text.size();) {
      const size_t here = i;
      const char32_t c = NextChar(text, i);
      const double advance = Glyph(c).advance;
      if (c == ' ') {
        last_break = here;
        at_break = pen + advance;
      } else if (pen + advance > width && here > line_start) {
        size_t cut = here, next = here;
        double carried = 0;
        if (last_break != std::string_view::npos && last_break > line_start) {
          cut = last_break;
          next = last_break + 1;
          carried = pen - at_break;
        }
        lines.emplace_back(text.substr(line_start, cut - line_start));
        line_start = next;
        last_break = std::string_view::npos;
        pen = carried;
      }
      pen += advance;
    }
    lines.emplace_back(text.substr(line_start));
  }

  PangoFont* font_ = nullptr;
  cairo_scaled_font_t* scaled_ = nullptr;
  double ascent_ = 0;
  GlyphInfo latin_[256];
  std::unordered_map<char32_t, GlyphInfo> others_;
  GlyphInfo ellipsis_;
  std::vector<double> advances_;
  ShapedLines shaped_;
};

// The fonts of one document, by size and weight.
class Fonts {
 public:
  Fonts() : map_(pango_cairo_font_map_new()), context_(pango_font_map_create_context(map_)) {
    // Outlines unhinted, as a vector document wants them.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
  }
  ~Fonts() {
    fonts_.clear();
    g_object_unref(context_);
    g_object_unref(map_);
  }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  Font& Get(double size, bool bold) {
    const int key = static_cast<int>(size * 20) * 2 + (bold ? 1 : 0);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
      it = fonts_.emplace(key, std::make_unique<Font>(map_, context_, size, bold)).first;
    }
    return *it->second;
  }

 private:
  PangoFontMap* map_;
  PangoContext* context_;
  std::map<int, std::unique_ptr<Font>> fonts_;
};

class GlyphMeasure : public TextMeasure {
 public:
  explicit GlyphMeasure(Fonts& fonts) : fonts_(fonts) {}
  std::vector<std::string> Wrap(std::string_view text, double width, double size,
                                bool bold) override {
    return fonts_.Get(size, bold).Wrap(text, width);
  }

 private:
  Fonts& fonts_;
};

class PdfWriter : public PageWriter {
 public:
  PdfWriter(std::ostream& out, const PageGeometry& geometry, const std::string& title,
            const PageOptions& options)
      : out_{out}, geometry_(geometry), title_(title), options_(options) {
    surface_ = cairo_pdf_surface_create_for_stream(WriteToStream, &out_, geometry_.width,
                                                   geometry_.height);
    cr_ = cairo_create(surface_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
      throw vcl::Exception("não foi possível criar o documento PDF");
    }
    fonts_ = std::make_unique<Fonts>();
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "report-host");
    if (!options_.created.empty()) {
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                     options_.created.c_str());
    }
    drawer_ = std::make_unique<PageDrawer>(cr_, surface_);
  }
  ~PdfWriter() override {
    drawer_.reset();
    fonts_.reset();
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
  }

  Fonts& fonts() { return *fonts_; }

  void BeginPage(int number, int total, const std::vector<std::string>& heading) override {
    page_ = number;
    drawing_ = drawer_->Blank();
    if (number == 1 && !heading.empty()) {
      DrawStep& author = Step(DrawStep::Kind::kAuthor);
      author.name = heading[0];
    }
    const double left = geometry_.margin_left;
    const double right = geometry_.width - geometry_.margin_right;
    double y = geometry_.margin_top;
    Color(0);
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
    Text("Página " + std::to_string(number) + " de " + std::to_string(total), left, foot + 2,
         right - left, geometry_.font_size - 1, false, Align::kRight);
  }

  void DrawBand(const LaidBand& band, double y) override {
    const double line = geometry_.LineHeight(band.size);
    const double pad = BandPadding(band);
    const double height = band.rows * line + 2 * pad;
    const double left = geometry_.margin_left;
    const double right = geometry_.width - geometry_.margin_right;
    const double unit = geometry_.Unit();
    if (band.shade) {
      Color(kShade);
      DrawStep& fill = Step(DrawStep::Kind::kFill);
      fill.a = left - 2;
      fill.b = y;
      fill.c = right - left + 4;
      fill.d = height;
      Color(0);
    }
    if (band.rule_above) Rule(left, right, y, 0.6);
    if (band.rule_below) Rule(left, right, y + height, 0.6);
    if (!band.outline.empty()) {
      const std::string link = "page=" + std::to_string(page_) + " pos=[" +
                               std::to_string(static_cast<int>(left)) + " " +
                               std::to_string(static_cast<int>(y)) + "]";
      DrawStep& outline = Step(DrawStep::Kind::kOutline);
      outline.name = band.outline;
      outline.link = link;
    }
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

  void EndPage() override {
    FlushText();
    drawer_->Submit(std::move(drawing_));
  }

  void Finish(int) override {
    drawer_->Drain();
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      // The caller tells a failed write by the stream's state and its
      // reason by errno, which the drawing thread's write did not set here.
      if (out_.error != 0) errno = out_.error;
      throw vcl::Exception("não foi possível escrever o documento PDF");
    }
  }

 private:
  // One line of text in a box of width `w`, its top at y, cut with an
  // ellipsis when longer.
  void Text(const std::string& text, double x, double y, double w, double size, bool bold,
            Align align) {
    Font& font = fonts_->Get(size, bold);
    if (&font != pending_) {
      FlushText();
      pending_ = &font;
      run_glyphs_ = drawing_.glyphs.size();
      run_clusters_ = drawing_.clusters.size();
      run_text_ = drawing_.text.size();
    }
    font.Draw(drawing_, text, x, y + font.Ascent(), w, align);
  }

  // A column heading wider than its column (bold "Código" over five-digit
  // codes) takes the gap beside it, on the side away from its alignment,
  // rather than being cut.
  void HeadingText(const std::string& text, double x, double y, double w, double size,
                   bool bold, Align align) {
    if (text.empty()) return;
    const double gap = kColumnGap * geometry_.Unit();
    if (fonts_->Get(size, bold).Width(text) > w) {
      if (align == Align::kRight) x -= gap;
      if (align == Align::kCenter) x -= gap / 2;
      w += gap;
    }
    Text(text, x, y, w, size, bold, align);
  }

  // Text goes out a run of one font at a time, in the order it was drawn:
  // a page's rows go out as a few text operations rather than one per cell,
  // which is most of what the PDF surface spends on a page.
  void FlushText() {
    if (pending_ && drawing_.glyphs.size() > run_glyphs_) {
      DrawStep& run = Step(DrawStep::Kind::kGlyphs);
      run.font = pending_->Scaled();
      run.glyph_from = run_glyphs_;
      run.glyph_count = drawing_.glyphs.size() - run_glyphs_;
      run.cluster_from = run_clusters_;
      run.cluster_count = drawing_.clusters.size() - run_clusters_;
      run.text_from = run_text_;
      run.text_size = drawing_.text.size() - run_text_;
    }
    pending_ = nullptr;
  }

  DrawStep& Step(DrawStep::Kind kind) {
    DrawStep& step = drawing_.steps.emplace_back();
    step.kind = kind;
    return step;
  }

  void Color(double gray) {
    DrawStep& color = Step(DrawStep::Kind::kColor);
    color.a = color.b = color.c = gray;
  }

  void Rule(double x0, double x1, double y, double width) {
    DrawStep& rule = Step(DrawStep::Kind::kRule);
    rule.a = x0;
    rule.b = x1;
    rule.c = y;
    rule.d = width;
  }

  PdfOutput out_;
  PageGeometry geometry_;
  std::string title_;
  PageOptions options_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<Fonts> fonts_;
  Font* pending_ = nullptr;  // the font whose run of text is still open
  size_t run_glyphs_ = 0, run_clusters_ = 0, run_text_ = 0;  // where that run starts
  PageDrawing drawing_;      // the page being made
  std::unique_ptr<PageDrawer> drawer_;
  int page_ = 0;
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
