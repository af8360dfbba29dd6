/*
 * Works out the text each layout item shows for the section being printed, using the parameters,
 * the DataSet's current row and the captions set on layout objects. AppendItemValue picks the
 * source by the item's kind, and ItemValue is the same call with a fresh buffer. Signatures and
 * templates go through AppendExpanded, which replaces each {NAME} with the same
 * caption-or-parameter text an object item would show. UndescribedSection gives the label/text
 * pairs for a section the layout has no entry for.
 */
#include "host/printworks/render.h"

#include "host/vcl/client_dataset.h"

namespace printworks {

namespace {

// Field look-ups do not move the cursor; the dataset is only read.
vcl::TClientDataSet* Readable(const vcl::TClientDataSet* row) {
  return const_cast<vcl::TClientDataSet*>(row);
}

void AppendObjectText(std::string_view name, const TnpqPowerParam& params,
                      const ObjectCaptions& captions, std::string& out) {
  // A caption set for the object wins over a parameter of the same name; only without one is the
  // parameter's printed value used.
  auto it = captions.find(name);
  if (it != captions.end()) {
    out += it->second;
  } else {
    out += params.ValueView(name);
  }
}

// "{NAME}" becomes the object's caption or the printed value of that name;
// a brace without its pair stays as it is.
void AppendExpanded(const std::string& pattern, const TnpqPowerParam& params,
                    const ObjectCaptions& captions, std::string& out) {
  // Example: "{pNome}\nLocador" with pNome set to Ana gives "Ana\nLocador"; for "a{x" no closing
  // brace is found, the loop stops and the whole text is copied as it is.
  size_t at = 0;
  while (at < pattern.size()) {
    size_t open = pattern.find('{', at);
    // Without an opening brace close is left npos as well, so a single test ends the loop for both
    // cases.
    size_t close = open == std::string::npos ? open : pattern.find('}', open);
    if (close == std::string::npos) break;
    out.append(pattern, at, open - at);
    // The name is everything between the brace and the first closing one after it, so "{a{b}"
    // looks up "a{b".
    AppendObjectText(std::string_view(pattern).substr(open + 1, close - open - 1), params,
                     captions, out);
    at = close + 1;
  }
  // Copies what follows the last closed pair, or the whole pattern when there was none.
  out.append(pattern, std::min(at, pattern.size()), std::string::npos);
}

}  // namespace

std::string ItemValue(const LayoutItem& item, const TnpqPowerParam& params,
                      const vcl::TClientDataSet* row, const ObjectCaptions& captions) {
  std::string value;
  AppendItemValue(item, params, row, captions, value);
  return value;
}

void AppendItemValue(const LayoutItem& item, const TnpqPowerParam& params,
                     const vcl::TClientDataSet* row, const ObjectCaptions& captions,
                     std::string& out) {
  switch (item.kind) {
    case LayoutItem::Kind::kParam:
      out += params.ValueView(item.name);
      return;
    case LayoutItem::Kind::kField: {
      // No row, a cursor past the last row, or a field name the DataSet lacks all append nothing.
      if (!row || row->Eof()) return;
      vcl::TField* field = Readable(row)->FindField(item.name);
      if (field) out += field->AsString();
      return;
    }
    case LayoutItem::Kind::kObject:
      AppendObjectText(item.name, params, captions, out);
      return;
    case LayoutItem::Kind::kText:
      out += item.name;
      return;
    case LayoutItem::Kind::kSignature:
    case LayoutItem::Kind::kTemplate:
      AppendExpanded(item.name, params, captions, out);
      return;
  }
}

std::vector<std::pair<std::string, std::string>> UndescribedSection(
    const TnpqPowerParam& params, const vcl::TClientDataSet* row) {
  // The printed values come first, then the row's columns in DataSet order with the text AsString
  // gives them.
  std::vector<std::pair<std::string, std::string>> shown(params.PrintedValues());
  if (row && !row->Eof()) {
    vcl::TClientDataSet* ds = Readable(row);
    for (int i = 0; i < ds->FieldCount(); ++i) {
      vcl::TField& field = ds->Fields(i);
      shown.emplace_back(field.FieldName(), field.AsString());
    }
  }
  return shown;
}

}  // namespace printworks
