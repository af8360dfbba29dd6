/*
 * Turns a layout's JSON text into a TnLayout, checking each part as it goes and raising
 * std::runtime_error with a message for the first problem found. ParseJson reads the root keys in
 * a fixed order: it hands the form controls to ParseControl, the page to ParsePage, the grid to
 * ParseColumn, and the footer and each numbered section to ParseSection, which reads items with
 * ParseItem and ParseItemKind. The checks that span several parts run only after everything is
 * read. These are range_end names, and grid column names and spans. TnLayout::Parse and LoadFile
 * wrap any failure in a vcl::Exception.
 */
#include "host/printworks/layout.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/vcl/exceptions.h"

namespace printworks {

namespace {

using nlohmann::json;

// A missing or null key reads as the empty text, and an integer reads as its decimal text (42
// gives "42"). Any other value throws, including a fractional number, a bool or an object.
std::string Text(const json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || it->is_null()) return std::string();
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  throw std::runtime_error(std::string("'") + key + "' deve ser um texto");
}

// Absent means false; a present value that is not a bool makes get<bool> throw.
bool Flag(const json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->get<bool>();
}

// The fallback applies only when the key is absent; a present non-number value throws through
// get<double>.
double Number(const json& node, const char* key, double fallback) {
  auto it = node.find(key);
  return it == node.end() ? fallback : it->get<double>();
}

// Only these exact lowercase words are accepted.
Align ParseAlign(const std::string& text) {
  if (text == "right") return Align::kRight;
  if (text == "center") return Align::kCenter;
  if (text == "left") return Align::kLeft;
  throw std::runtime_error("alinhamento desconhecido: '" + text + "'");
}

// The names map one to one onto ValueType; anything else, including a different case, throws.
ValueType ParseType(const std::string& text) {
  if (text == "text") return ValueType::kText;
  if (text == "integer") return ValueType::kInteger;
  if (text == "quantity") return ValueType::kQuantity;
  if (text == "money") return ValueType::kMoney;
  if (text == "date") return ValueType::kDate;
  throw std::runtime_error("tipo de coluna desconhecido: '" + text + "'");
}

// The key that says what an item shows, and its name; the first key of this
// list that the item has wins.
struct ItemKindKey {
  const char* key;
  LayoutItem::Kind kind;
};

// The order decides ties: an item carrying both "param" and "text" becomes a kParam named by
// "param".
constexpr ItemKindKey kItemKindKeys[] = {
    {"param", LayoutItem::Kind::kParam},       {"field", LayoutItem::Kind::kField},
    {"object", LayoutItem::Kind::kObject},     {"text", LayoutItem::Kind::kText},
    {"template", LayoutItem::Kind::kTemplate}, {"signature", LayoutItem::Kind::kSignature},
};

// The name goes through Text, so {"field": 12} gives the name "12".
void ParseItemKind(const json& node, LayoutItem& item) {
  for (const ItemKindKey& k : kItemKindKeys) {
    if (!node.contains(k.key)) continue;
    item.kind = k.kind;
    item.name = Text(node, k.key);
    return;
  }
  throw std::runtime_error("item de seção sem 'param', 'field', 'object' ou 'text'");
}

// Only the keys read here matter; unknown keys in an item are ignored.
LayoutItem ParseItem(const json& node) {
  if (!node.is_object()) throw std::runtime_error("item de seção deve ser um objeto");
  LayoutItem item;
  ParseItemKind(node, item);
  item.caption = Text(node, "caption");
  if (auto w = node.find("width"); w != node.end()) item.width = w->get<int>();
  if (auto a = node.find("align"); a != node.end()) {
    item.align = ParseAlign(a->get<std::string>());
    item.align_given = true;
  }
  // Read after "align", so "align": "center" with "align_right": true ends up right-aligned.
  // "align_right": false leaves "align" untouched.
  if (auto a = node.find("align_right"); a != node.end() && a->get<bool>()) {
    item.align = Align::kRight;
    item.align_given = true;
  }
  // align_right mirrors the final align, whichever key set it.
  item.align_right = item.align == Align::kRight;
  item.column = Text(node, "column");
  // The cast truncates, so a span of 2.7 becomes 2; 0.5 becomes 0 and is rejected.
  item.span = static_cast<int>(Number(node, "span", 1));
  if (item.span < 1) throw std::runtime_error("'span' deve ser 1 ou mais");
  item.wrap = Flag(node, "wrap");
  item.bold = Flag(node, "bold");
  return item;
}

LayoutSection ParseSection(const json& node) {
  LayoutSection section;
  if (auto s = node.find("style"); s != node.end()) {
    section.style = s->get<std::string>();
    if (section.style != "table" && section.style != "lines") {
      throw std::runtime_error("estilo de seção desconhecido: '" + section.style + "'");
    }
  }
  if (auto items = node.find("items"); items != node.end()) {
    for (const json& item : *items) section.items.push_back(ParseItem(item));
  }
  // Read even when absent, since Text gives the empty text for that case.
  const std::string headings = Text(node, "headings");
  // A table with captions shows them before each run of its lines.
  if (!node.contains("headings") && section.style == "table") {
    for (const LayoutItem& item : section.items) {
      if (!item.caption.empty()) section.headings = LayoutSection::Headings::kRun;
    }
  } else if (headings == "each") {
    section.headings = LayoutSection::Headings::kEach;
  } else if (headings == "run") {
    section.headings = LayoutSection::Headings::kRun;
  } else if (!headings.empty() && headings != "none") {
    throw std::runtime_error("'headings' deve ser 'each', 'run' ou 'none'");
  }
  // A kRun section always repeats its headings on a new page, whatever "repeat_headings" says.
  section.repeat_headings = Flag(node, "repeat_headings") ||
                            section.headings == LayoutSection::Headings::kRun;
  section.keep_with_next = Flag(node, "keep_with_next");
  section.bold = Flag(node, "bold");
  section.size = Number(node, "size", 0);
  section.rule_above = Flag(node, "rule_above");
  section.rule_below = Flag(node, "rule_below");
  section.shade = Flag(node, "shade");
  section.space_before = Number(node, "space_before", 0);
  if (auto a = node.find("align"); a != node.end()) section.align = ParseAlign(a->get<std::string>());
  // A string means a bookmark with that template; otherwise the value must be a bool and leaves
  // the template empty.
  if (auto o = node.find("outline"); o != node.end()) {
    if (o->is_string()) {
      section.outline = true;
      section.outline_template = o->get<std::string>();
    } else {
      section.outline = o->get<bool>();
    }
  }
  if (auto after = node.find("outline_after"); after != node.end()) {
    section.outline_after = after->get<std::vector<int>>();
  }
  // The default -1 means the section follows no other.
  section.placed_after = static_cast<int>(Number(node, "placed_after", -1));
  return section;
}

// A missing width gives 10 characters; absent align and type keep the LayoutColumn defaults.
LayoutColumn ParseColumn(const json& node) {
  LayoutColumn column;
  column.name = Text(node, "name");
  if (column.name.empty()) throw std::runtime_error("coluna sem 'name'");
  column.caption = Text(node, "caption");
  column.width = static_cast<int>(Number(node, "width", 10));
  if (column.width < 1) throw std::runtime_error("coluna '" + column.name + "' sem largura");
  if (auto a = node.find("align"); a != node.end()) column.align = ParseAlign(a->get<std::string>());
  if (auto t = node.find("type"); t != node.end()) column.type = ParseType(t->get<std::string>());
  column.picture = Text(node, "picture");
  return column;
}

// An absent or "portrait" orientation keeps portrait. Margins go top, right, bottom, left and must
// be exactly four.
LayoutPage ParsePage(const json& node) {
  LayoutPage page;
  const std::string orientation = Text(node, "orientation");
  if (orientation == "landscape") {
    page.landscape = true;
  } else if (!orientation.empty() && orientation != "portrait") {
    throw std::runtime_error("'orientation' deve ser 'portrait' ou 'landscape'");
  }
  if (auto m = node.find("margins"); m != node.end()) {
    auto margins = m->get<std::vector<double>>();
    if (margins.size() != 4) throw std::runtime_error("'margins' deve ter quatro medidas");
    page.margin_top = margins[0];
    page.margin_right = margins[1];
    page.margin_bottom = margins[2];
    page.margin_left = margins[3];
  }
  page.font_size = Number(node, "font_size", page.font_size);
  // Checked even when "font_size" is absent; the default 8.5 passes.
  if (page.font_size < 4 || page.font_size > 30) throw std::runtime_error("'font_size' fora de 4 a 30");
  return page;
}

// Items name grid columns that exist, and span no further than the grid.
void CheckColumns(const TnLayout& layout, const LayoutSection& section) {
  for (const LayoutItem& item : section.items) {
    if (item.column.empty()) continue;
    int index = layout.ColumnIndex(item.column);
    if (index < 0) throw std::runtime_error("coluna desconhecida: '" + item.column + "'");
    if (index + item.span > static_cast<int>(layout.columns.size())) {
      throw std::runtime_error("'span' além da última coluna em '" + item.column + "'");
    }
  }
}

// Only name, caption, default, free_sql, lookup, kind, range_end and choices are read.
LayoutFormControl ParseControl(const json& node) {
  LayoutFormControl control;
  control.name = Text(node, "name");
  if (control.name.empty()) throw std::runtime_error("controle do formulário sem 'name'");
  control.caption = Text(node, "caption");
  control.default_text = Text(node, "default");
  control.free_sql = Flag(node, "free_sql");
  control.lookup = Text(node, "lookup");
  control.kind = Text(node, "kind");
  if (!control.kind.empty() && control.kind != "date" && control.kind != "number" &&
      control.kind != "selection") {
    throw std::runtime_error("'kind' desconhecido: '" + control.kind + "'");
  }
  control.range_end = Text(node, "range_end");
  if (auto choices = node.find("choices"); choices != node.end()) {
    // Each choice takes its value and text through Text, so a missing one becomes the empty text.
    for (const json& c : *choices) control.choices.push_back({Text(c, "value"), Text(c, "text")});
  }
  return control;
}

TnLayout ParseJson(const json& root) {
  if (!root.is_object()) throw std::runtime_error("o layout deve ser um objeto JSON");
  TnLayout layout;
  layout.title = Text(root, "title");
  layout.family = Text(root, "family");
  if (auto keywords = root.find("keywords"); keywords != root.end()) {
    for (const json& word : *keywords) layout.keywords.push_back(word.get<std::string>());
  }
  layout.query = Text(root, "query");
  if (auto form = root.find("form"); form != root.end()) {
    for (const json& c : *form) layout.form.push_back(ParseControl(c));
  }
  // Runs after the whole form is read, so a control may name one that comes later in the list.
  for (const LayoutFormControl& control : layout.form) {
    if (control.range_end.empty()) continue;
    const bool known = std::any_of(layout.form.begin(), layout.form.end(),
                                   [&](const LayoutFormControl& c) { return c.name == control.range_end; });
    if (!known) throw std::runtime_error("'range_end' desconhecido: '" + control.range_end + "'");
  }
  if (auto heading = root.find("heading"); heading != root.end()) {
    for (const json& h : *heading) layout.heading.push_back(h.get<std::string>());
  }
  if (auto page = root.find("page"); page != root.end()) layout.page = ParsePage(*page);
  if (auto columns = root.find("columns"); columns != root.end()) {
    for (const json& c : *columns) layout.columns.push_back(ParseColumn(c));
  }
  if (auto footer = root.find("footer"); footer != root.end()) {
    layout.footer = ParseSection(*footer);
  }
  if (auto sections = root.find("sections"); sections != root.end()) {
    // Keys must be whole integers. "8" is accepted, while "8a" fails the length check and "x" or
    // an out-of-range number fails inside stoi. Keys that read as the same number overwrite each
    // other, the last one seen winning.
    for (auto it = sections->begin(); it != sections->end(); ++it) {
      int number = 0;
      try {
        size_t used = 0;
        number = std::stoi(it.key(), &used);
        if (used != it.key().size()) throw std::invalid_argument("number");
      } catch (const std::exception&) {
        throw std::runtime_error("número de seção inválido: '" + it.key() + "'");
      }
      layout.sections[number] = ParseSection(it.value());
    }
  }
  // Runs after "columns" is parsed, so grid references hold whatever the keys' order in the text.
  // The footer is checked the same way; with no items it passes.
  for (const auto& [number, section] : layout.sections) CheckColumns(layout, section);
  CheckColumns(layout, layout.footer);
  return layout;
}

}  // namespace

// A linear scan, so with duplicate names the first column wins.
int TnLayout::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// A vcl::Exception passes through as it is, so it is not wrapped twice. Every other
// std::exception, including the JSON parser's own errors, gets the "Layout inválido" prefix.
TnLayout TnLayout::Parse(const std::string& json_text) {
  try {
    return ParseJson(json::parse(json_text));
  } catch (const vcl::Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw vcl::Exception(std::string("Layout inválido: ") + e.what());
  }
}

// The whole file is read in binary into one string before parsing. Both a parse failure and a
// layout check failure are reported with the path.
TnLayout TnLayout::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw vcl::Exception("Não foi possível ler o layout '" + path + "'");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return ParseJson(json::parse(text.str()));
  } catch (const std::exception& e) {
    throw vcl::Exception("Layout inválido '" + path + "': " + e.what());
  }
}

}  // namespace printworks
