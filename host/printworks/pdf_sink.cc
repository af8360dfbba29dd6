// The pdf rendering: the report's pages drawn with Cairo's PDF surface and
// Pango. Bands are laid out by the paginator and drawn in its second pass,
// each page with its header (title, office heading, date issued) and footer
// (version text, "Página X de Y"). Fonts come from fontconfig (DejaVu Sans)
// and are embedded as subsets; every group heading becomes a bookmark.
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/printworks/band.h"
#include "host/printworks/page_sinks.h"
#include "host/printworks/paginator.h"
#include "host/vcl/exceptions.h"

namespace printworks {

namespace {

constexpr const char* kFontFamily = "DejaVu Sans";
constexpr double kShade = 0.90;

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::ostream*>(closure);
  out->write(reinterpret_cast<const char*>(data), length);
  return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// One Pango layout per font (size and weight), reused for every text.
class Fonts {
 public:
  explicit Fonts(cairo_t* cr) : cr_(cr) {}
  ~Fonts() {
    for (auto& [key, layout] : layouts_) g_object_unref(layout);
  }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  PangoLayout* Get(double size, bool bold) {
    const int key = static_cast<int>(size * 20) * 2 + (bold ? 1 : 0);
    auto it = layouts_.find(key);
    if (it != layouts_.end()) return it->second;
    PangoLayout* layout = pango_cairo_create_layout(cr_);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFontFamily);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    layouts_.emplace(key, layout);
    return layout;
  }

 private:
  cairo_t* cr_;
  std::map<int, PangoLayout*> layouts_;
};

class PangoMeasure : public TextMeasure {
 public:
  explicit PangoMeasure(Fonts& fonts) : fonts_(fonts) {}
  std::vector<std::string> Wrap(std::string_view text, double width, double size,
                                bool bold) override {
    PangoLayout* layout = fonts_.Get(size, bold);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    std::vector<std::string> lines;
    const char* base = pango_layout_get_text(layout);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
      auto* line = static_cast<PangoLayoutLine*>(l->data);
      std::string piece(base + line->start_index, static_cast<size_t>(line->length));
      // The blank a line breaks at hangs past the width: it is not drawn.
      while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r' || piece.back() == ' ')) {
        piece.pop_back();
      }
      lines.push_back(std::move(piece));
    }
    return lines;
  }

 private:
  Fonts& fonts_;
};

class PdfWriter : public PageWriter {
 public:
  PdfWriter(std::ostream& out, const PageGeometry& geometry, const std::string& title,
            const PageOptions& options)
      : out_(out), geometry_(geometry), title_(title), options_(options) {
    surface_ = cairo_pdf_surface_create_for_stream(WriteToStream, &out_, geometry_.width,
                                                   geometry_.height);
    cr_ = cairo_create(surface_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
      throw vcl::Exception("não foi possível criar o documento PDF");
    }
    fonts_ = std::make_unique<Fonts>(cr_);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "report-host");
    if (!options_.created.empty()) {
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                     options_.created.c_str());
    }
  }
  ~PdfWriter() override {
    fonts_.reset();
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
  }

  Fonts& fonts() { return *fonts_; }

  void BeginPage(int number, int total, const std::vector<std::string>& heading) override {
    if (number == 1 && !heading.empty()) {
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_AUTHOR, heading[0].c_str());
    }
    page_ = number;
    const double left = geometry_.margin_left;
    const double right = geometry_.width - geometry_.margin_right;
    double y = geometry_.margin_top;
    cairo_set_source_rgb(cr_, 0, 0, 0);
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
    const double pad = band.kind == Band::Kind::kHeading || band.rule_above || band.rule_below
                           ? 2.0 : 0.8;
    const double height = band.rows * line + 2 * pad;
    const double left = geometry_.margin_left;
    const double right = geometry_.width - geometry_.margin_right;
    const double unit = geometry_.Unit();
    if (band.shade) {
      cairo_set_source_rgb(cr_, kShade, kShade, kShade);
      cairo_rectangle(cr_, left - 2, y, right - left + 4, height);
      cairo_fill(cr_);
      cairo_set_source_rgb(cr_, 0, 0, 0);
    }
    if (band.rule_above) Rule(left, right, y, 0.6);
    if (band.rule_below) Rule(left, right, y + height, 0.6);
    if (!band.outline.empty()) {
      const std::string link = "page=" + std::to_string(page_) + " pos=[" +
                               std::to_string(static_cast<int>(left)) + " " +
                               std::to_string(static_cast<int>(y)) + "]";
      cairo_pdf_surface_add_outline(surface_, CAIRO_PDF_OUTLINE_ROOT, band.outline.c_str(),
                                    link.c_str(), static_cast<cairo_pdf_outline_flags_t>(0));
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
        if (!text.empty()) Text(text, x, row_y, w, band.size, cell.bold, cell.signature ? Align::kCenter : cell.align);
        row_y += line;
      }
    }
  }

  void EndPage() override { cairo_show_page(cr_); }

  void Finish(int pages) override {
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      throw vcl::Exception("não foi possível escrever o documento PDF");
    }
  }

 private:
  // One line of text in a box of width `w`, cut with an ellipsis when longer.
  void Text(const std::string& text, double x, double y, double w, double size, bool bold,
            Align align) {
    PangoLayout* layout = fonts_->Get(size, bold);
    pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, align == Align::kRight    ? PANGO_ALIGN_RIGHT
                                       : align == Align::kCenter ? PANGO_ALIGN_CENTER
                                                                 : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
  }

  void Rule(double x0, double x1, double y, double width) {
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, x0, y);
    cairo_line_to(cr_, x1, y);
    cairo_stroke(cr_);
  }

  std::ostream& out_;
  PageGeometry geometry_;
  std::string title_;
  PageOptions options_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<Fonts> fonts_;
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
  PangoMeasure measure_;
  Paginator paginator_;
};

}  // namespace

std::unique_ptr<TnReportSink> MakePdfSink(std::ostream& out, const TnLayout& layout,
                                          std::vector<int> zebra, const PageOptions& options) {
  return std::make_unique<PdfSink>(out, layout, std::move(zebra), options);
}

}  // namespace printworks
