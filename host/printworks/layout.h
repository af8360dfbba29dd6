// A report's layout as the host keeps it: title, its own query, the parameter
// form and, per section, what each printed line shows. Layouts are JSON files,
// one per deliverable, read by the host.
//
// {
//   "title": "Países",
//   "family": "Cadastros",                        (the group lists show it in)
//   "keywords": ["nações"],                       (other words people find it by)
//   "query": "select ... ",                       (optional: rows for DataSet)
//   "form": [ {"name": "pOrdenar", "caption": "Ordem", "default": "0",
//              "choices": [ {"value": "0", "text": "Código"} ] },
//            {"name": "pFiltro", "free_sql": true} ],   (its text is an SQL condition)
//   "heading": ["pNomeEmpresa", "pInscrFederal"], (printed values shown on top)
//   "footer": { "style": ..., "items": [...] },   (optional: shown once at the end,
//                                                  with the values as they end up)
//   "sections": {
//     "8": { "style": "table" | "lines",
//            "items": [ {"param": "pDescricao", "caption": "Descrição", "width": 30},
//                       {"field": "NOMEPAIS", "caption": "Nome", "width": 40},
//                       {"object": "pDadosVistoria", "caption": "Descrição"},
//                       {"text": "Total geral"} ] } }
// }
//
// Items may also carry "align": "right" (numbers). A section printed but not
// described shows every printed value (and the DataSet row, if any).
//
// The printed page (pdf, and the grid of the text, html and spreadsheet
// renderings) comes from these optional parts:
//   "page": {"orientation": "portrait" | "landscape", "margins": [t, r, b, l] (mm),
//            "font_size": 8.5}
//   "columns": [ {"name": "data", "caption": "Data", "width": 10,
//                 "align": "left" | "right" | "center",
//                 "type": "text" | "integer" | "quantity" | "money" | "date",
//                 "picture": "#,##0.00"} ]        (the report's column grid)
// Items of a table section name their column ("column": "data") and may span
// several ("span": 3); without a grid, a table section's items sit side by
// side by their widths. Items may "wrap" (long texts flow over lines and
// pages), be "bold", be a signature line ({"signature": "Locador"}), or a
// text with printed values in it ({"template": "{pCidade}, {pDia} de {pMes}"}).
// Sections, as bands on the grid, may carry: "headings": "each" | "run" (the
// column-heading band before every print, or before each run of prints and
// again on every page the run continues), "repeat_headings" (the last heading
// band again on top of a page these rows continue on), "keep_with_next",
// "bold", "size", "rule_above", "rule_below", "shade", "space_before" (lines),
// "align" (lines sections), "outline" (a bookmark per print, true for the
// band's first text or a text with {NAME}s; "outline_after": [n] only when
// printed right after section n), "placed_after": n (the section's bands wait
// for the next print of section n and go right under it: an opening balance
// the report prints before its group's heading line shows under that line).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/printworks/param.h"

namespace printworks {

enum class Align { kLeft, kRight, kCenter };

// What a grid column holds, for the spreadsheets' typed cells.
enum class ValueType { kText, kInteger, kQuantity, kMoney, kDate };

struct LayoutItem {
  enum class Kind { kParam, kField, kObject, kText, kSignature, kTemplate };
  Kind kind = Kind::kParam;
  std::string name;     // parameter, field or object name; the text for kText
                        // and the caption under a signature line; for
                        // kTemplate a text whose {NAME}s are printed values
  std::string caption;  // label or column heading
  int width = 0;        // column width in characters (0: as long as the value)
  bool align_right = false;
  Align align = Align::kLeft;
  bool align_given = false;  // "align" was written (else the column's)
  std::string column;        // grid column it starts in (empty: by position)
  int span = 1;              // grid columns it covers
  bool wrap = false;         // flows over several lines (and pages)
  bool bold = false;
};

// How a band looks on the page: what a layout section sets, each band of it
// carries and the paginator lays out.
struct BandLook {
  double size = 0;  // font size in points; 0: the page's
  bool bold = false;
  bool rule_above = false;
  bool rule_below = false;
  bool shade = false;
  bool keep_with_next = false;
  bool repeat_headings = false;  // on top of a new page, the last heading band first
  double space_before = 0;       // blank lines before the band
};

struct LayoutSection : BandLook {
  std::string style = "table";  // "table": aligned columns; "lines": one item a line
  std::vector<LayoutItem> items;
  // The band this section prints as.
  enum class Headings { kNone, kEach, kRun };
  Headings headings = Headings::kNone;
  Align align = Align::kLeft;  // "lines" sections
  bool outline = false;
  std::string outline_template;  // the bookmark's text ({NAME}s); empty: the band's
  std::vector<int> outline_after;
  int placed_after = -1;  // section whose next print this one's bands follow; -1: none
};

struct LayoutColumn {
  std::string name;
  std::string caption;
  int width = 10;  // characters
  Align align = Align::kLeft;
  ValueType type = ValueType::kText;
  std::string picture;  // number picture of a numeric column ("#,##0.00")
};

struct LayoutPage {
  bool landscape = false;
  double margin_top = 12, margin_right = 12, margin_bottom = 12, margin_left = 15;  // mm
  double font_size = 8.5;
};

struct LayoutFormControl {
  std::string name;
  std::string caption;
  std::string default_text;
  std::vector<TnChoice> choices;
  bool free_sql = false;  // its text is an SQL condition the report adds to its query
  // The list of the agency's records whose codes it takes ("escritorios",
  // "imoveis", ...), or empty.
  std::string lookup;
  // What its text must read as: "date", "number", "selection" (codes and
  // ranges, "1-5; 8"), or empty for free text.
  std::string kind;
  // The control that ends the range this one starts (a period's end date, a
  // value's upper bound), or empty.
  std::string range_end;
};

struct TnLayout {
  std::string title;
  std::string family;  // the group a list of reports shows it in; may be empty
  std::vector<std::string> keywords;  // other words people find it by; may be empty
  std::string query;
  std::vector<LayoutFormControl> form;
  std::vector<std::string> heading;
  std::map<int, LayoutSection> sections;
  LayoutPage page;
  std::vector<LayoutColumn> columns;  // the report's column grid; may be empty
  // Printed once after the report's last section, with the printed values as
  // the report left them (totals a report sets without printing a section).
  // No items: no footer.
  LayoutSection footer;

  // Raises vcl::Exception naming the file when it cannot be read or parsed.
  static TnLayout LoadFile(const std::string& path);
  static TnLayout Parse(const std::string& json_text);

  // The index of the grid column of that name, -1 when there is none.
  int ColumnIndex(const std::string& name) const;
};

}  // namespace printworks
