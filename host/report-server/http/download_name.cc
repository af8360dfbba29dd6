/*
 * Builds the file name a report is downloaded under and holds the table of document types by
 * extension. PlainName folds text to ASCII letters and digits, turning Portuguese accented letters
 * into plain ones and each run of other characters into one hyphen. DownloadName joins the folded
 * layout title with the folded values of the form's date range, taken from the run's parameters or
 * the layout's defaults.
 */
#include "host/report-server/http/download_name.h"

#include <cctype>

#include "host/vcl/strings.h"

namespace reportserver {

const std::map<std::string, DocumentType>& DocumentTypes() {
  // Each extension maps to a content type and a flag.
  static const std::map<std::string, DocumentType> types = {
      {"html", {"text/html; charset=utf-8", false}},
      {"pdf", {"application/pdf", true}},
      {"txt", {"text/plain; charset=utf-8", true}},
      {"jsonl", {"application/jsonl; charset=utf-8", true}},
      {"xlsx", {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", true}},
      {"csv", {"text/csv; charset=utf-8", true}}};
  return types;
}

namespace {

// The Latin letters with accents that Portuguese uses, as UTF-8, and the
// plain letter each stands for.
struct Accented {
  const char* utf8;
  char plain;
};
constexpr Accented kAccented[] = {
    {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ã", 'a'}, {"ä", 'a'}, {"é", 'e'}, {"è", 'e'}, {"ê", 'e'},
    {"ë", 'e'}, {"í", 'i'}, {"ì", 'i'}, {"î", 'i'}, {"ï", 'i'}, {"ó", 'o'}, {"ò", 'o'}, {"ô", 'o'},
    {"õ", 'o'}, {"ö", 'o'}, {"ú", 'u'}, {"ù", 'u'}, {"û", 'u'}, {"ü", 'u'}, {"ç", 'c'}, {"ñ", 'n'},
    {"Á", 'A'}, {"À", 'A'}, {"Â", 'A'}, {"Ã", 'A'}, {"Ä", 'A'}, {"É", 'E'}, {"È", 'E'}, {"Ê", 'E'},
    {"Ë", 'E'}, {"Í", 'I'}, {"Ì", 'I'}, {"Î", 'I'}, {"Ï", 'I'}, {"Ó", 'O'}, {"Ò", 'O'}, {"Ô", 'O'},
    {"Õ", 'O'}, {"Ö", 'O'}, {"Ú", 'U'}, {"Ù", 'U'}, {"Û", 'U'}, {"Ü", 'U'}, {"Ç", 'C'}, {"Ñ", 'N'},
};

// The text the run gave `name`, else the layout's default.
std::string TextOf(const std::vector<hosting::Edit>& params,
                   const printworks::LayoutFormControl& control) {
  std::string text = control.default_text;
  for (const auto& [name, value] : params) {
    // Names match case-insensitively, and when a name repeats, the last value given wins.
    if (vcl::UpperAscii(name) == vcl::UpperAscii(control.name)) text = value;
  }
  return vcl::Trim(text);
}

const printworks::LayoutFormControl* Control(const printworks::TnLayout& layout,
                                             const std::string& name) {
  for (const auto& control : layout.form) {
    // Unlike TextOf, this match is case-sensitive.
    if (control.name == name) return &control;
  }
  return nullptr;
}

}  // namespace

std::string PlainName(const std::string& text) {
  std::string out;
  bool gap = false;
  for (size_t i = 0; i < text.size();) {
    char plain = 0;
    size_t length = 1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The `c < 0x80` test keeps std::isalnum from taking a byte of a multi-byte UTF-8 character as
    // a letter under some locale.
    if (std::isalnum(c) && c < 0x80) {
      plain = static_cast<char>(c);
    } else {
      for (const Accented& a : kAccented) {
        const std::string utf8 = a.utf8;
        // Each entry is 2 bytes of UTF-8, so a match skips both; an unmatched non-ASCII byte is
        // skipped alone and makes a gap.
        if (text.compare(i, utf8.size(), utf8) == 0) {
          plain = a.plain;
          length = utf8.size();
          break;
        }
      }
    }
    if (plain) {
      // A gap before the first kept character, or after the last one, adds no hyphen: " Vendas
      // por Mês!" gives "Vendas-por-Mes".
      if (gap && !out.empty()) out += '-';
      out += plain;
      gap = false;
    } else {
      gap = true;
    }
    i += length;
  }
  return out;
}

std::string DownloadName(const printworks::TnLayout& layout, const std::vector<hosting::Edit>& params,
                         const std::string& extension) {
  std::string name = PlainName(layout.title);
  if (name.empty()) name = "Relatorio";
  const printworks::LayoutFormControl* start = nullptr;
  for (const auto& control : layout.form) {
    // A date control that names the end of a range is preferred; otherwise the first date control
    // is used, with no end.
    if (control.kind == "date" && !control.range_end.empty()) {
      start = &control;
      break;
    }
  }
  if (!start) {
    for (const auto& control : layout.form) {
      if (control.kind == "date") {
        start = &control;
        break;
      }
    }
  }
  if (start) {
    const std::string from = PlainName(TextOf(params, *start));
    const printworks::LayoutFormControl* end = Control(layout, start->range_end);
    const std::string to = end ? PlainName(TextOf(params, *end)) : "";
    if (!from.empty() && !to.empty()) {
      // With from "F" and to "T", title "Vendas" and extension "pdf" give "Vendas-F-a-T.pdf".
      name += "-" + from + "-a-" + to;
    } else if (!from.empty() || !to.empty()) {
      // With only one end set, the name gets "-F", or "-ate-T" when only the end is known.
      name += "-" + (from.empty() ? "ate-" + to : from);
    }
  }
  return name + "." + extension;
}

}  // namespace reportserver
