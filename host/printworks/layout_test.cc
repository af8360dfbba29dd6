/*
 * Tests TnLayout::Parse and TnLayout::LoadFile on JSON layout text: one layout that uses every
 * part, a table of items carrying several kind keys, and a list of malformed texts that must each
 * throw vcl::Exception. The checks also pin the defaults parsing fills in. A section with no style
 * reads as "table". A field without free_sql or lookup gets false and the empty text. A numeric
 * default or item name is kept as its decimal text.
 */
#include "host/printworks/layout.h"

#include <gtest/gtest.h>

#include "host/vcl/exceptions.h"

namespace printworks {
namespace {

TEST(TnLayout, ParsesEveryPart) {
  // One layout with title, family, keywords, query, five form fields, two heading names and two
  // numbered sections; each check below reads one part of it back.
  TnLayout layout = TnLayout::Parse(R"({
    "title": "Países", "family": "Cadastros", "keywords": ["nações", "país"],
    "query": "select 1 from rdb$database",
    "form": [{"name": "pOrdenar", "caption": "Ordem", "default": "0",
              "choices": [{"value": "0", "text": "Código"}, {"value": "1", "text": "Nome"}]},
             {"name": "pCodigo", "default": 5, "free_sql": true},
             {"name": "pInicio", "kind": "date", "range_end": "pFim"},
             {"name": "pFim", "kind": "date"},
             {"name": "pImovel", "kind": "selection", "lookup": "imoveis"}],
    "heading": ["pNomeEmpresa", "pInscrFederal"],
    "sections": {"8": {"items": [{"param": "pA", "caption": "A", "width": 4, "align": "right"},
                                 {"field": "F"}, {"object": "o"}, {"text": "T"}]},
                 "12": {"style": "lines"}}})");
  EXPECT_EQ(layout.title, "Países");
  EXPECT_EQ(layout.query, "select 1 from rdb$database");
  ASSERT_EQ(layout.form.size(), 5u);
  EXPECT_EQ(layout.form[0].choices[1].text, "Nome");
  // The default given as the JSON number 5 comes back as the text "5".
  EXPECT_EQ(layout.form[1].default_text, "5");
  EXPECT_EQ(layout.family, "Cadastros");
  EXPECT_EQ(layout.keywords, (std::vector<std::string>{"nações", "país"}));
  EXPECT_FALSE(layout.form[0].free_sql);
  EXPECT_TRUE(layout.form[1].free_sql);
  EXPECT_EQ(layout.form[2].range_end, "pFim");
  EXPECT_EQ(layout.form[3].kind, "date");
  EXPECT_EQ(layout.form[4].lookup, "imoveis");
  EXPECT_EQ(layout.form[0].lookup, "");
  EXPECT_EQ(layout.heading.size(), 2u);
  // Section keys are JSON strings but sections is read by integer key, so "8" has become 8; at()
  // throws if it was not converted.
  const LayoutSection& s8 = layout.sections.at(8);
  ASSERT_EQ(s8.items.size(), 4u);
  // Section 8 gives no style, so it takes the default "table".
  EXPECT_EQ(s8.style, "table");
  EXPECT_TRUE(s8.items[0].align_right);
  EXPECT_EQ(s8.items[0].width, 4);
  EXPECT_EQ(s8.items[1].kind, LayoutItem::Kind::kField);
  EXPECT_EQ(s8.items[2].kind, LayoutItem::Kind::kObject);
  EXPECT_EQ(s8.items[3].kind, LayoutItem::Kind::kText);
  EXPECT_EQ(layout.sections.at(12).style, "lines");
}

// An item with several kind keys takes the first of param, field, object,
// text, template, signature, and its name from that key.
TEST(TnLayout, ItemKindIsTheFirstKindKeyItHas) {
  // Each case is one item's JSON with the kind and name expected; the last case shows a numeric
  // field value kept as the text "7" while object is passed over.
  struct Case {
    const char* item;
    LayoutItem::Kind kind;
    const char* name;
  } cases[] = {
      {R"({"signature": "s", "template": "t"})", LayoutItem::Kind::kTemplate, "t"},
      {R"({"signature": "s"})", LayoutItem::Kind::kSignature, "s"},
      {R"({"text": "x", "param": "pA", "field": "F"})", LayoutItem::Kind::kParam, "pA"},
      {R"({"object": "o", "field": 7})", LayoutItem::Kind::kField, "7"},
  };
  for (const Case& c : cases) {
    // Makes the case's item the only item of section 8, so items.at(0) is that item.
    TnLayout layout = TnLayout::Parse(std::string(R"({"sections": {"8": {"items": [)") + c.item +
                                      "]}}}");
    const LayoutItem& item = layout.sections.at(8).items.at(0);
    EXPECT_EQ(item.kind, c.kind) << c.item;
    EXPECT_EQ(item.name, c.name) << c.item;
  }
}

TEST(TnLayout, RefusesMalformedLayouts) {
  // Each text breaks one rule: JSON syntax, a non-object root, a non-numeric section key, an item
  // with no kind key, an unknown style, a field with no name, a free_sql that is not a boolean, an
  // unknown kind, and a range_end naming no field on the form.
  const char* bad[] = {
      "{",                                              // not JSON
      "[]",                                             // not an object
      R"({"sections": {"oito": {}}})",                 // section number
      R"({"sections": {"8": {"items": [{"caption": "x"}]}}})",  // item of no kind
      R"({"sections": {"8": {"style": "grid"}}})",     // unknown style
      R"({"form": [{"caption": "sem nome"}]})",
      R"({"form": [{"name": "pFiltro", "free_sql": "sim"}]})",
      R"({"form": [{"name": "pData", "kind": "data"}]})",     // unknown kind
      R"({"form": [{"name": "pInicio", "range_end": "pFim"}]})",  // end not on the form
  };
  for (const char* text : bad) {
    // Adds the text being parsed to any failure reported in this iteration.
    SCOPED_TRACE(text);
    EXPECT_THROW(TnLayout::Parse(text), vcl::Exception);
  }
  // A file that cannot be read fails with the same exception type as bad text.
  EXPECT_THROW(TnLayout::LoadFile("/nonexistent/layout.json"), vcl::Exception);
}

}  // namespace
}  // namespace printworks
