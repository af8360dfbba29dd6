// The lists of the agency's records the portal's forms offer by name (a
// control's layout names one with "lookup"). Every list is one read-only
// query giving three columns: CODIGO (the code the report takes), NOME (what
// a person reads) and ESCRIT (the office the record belongs to, or null for
// records of the whole agency). All the lists' SQL is in lookup_lists.cc.
#pragma once

#include <string>

namespace reportserver {

struct LookupList {
  const char* name;   // as in the layout and in /api/lookups/NAME
  const char* sql;    // select ... as CODIGO, ... as NOME, ... as ESCRIT
  // Its records are per office, and a form's office (pCodigoEscrit) narrows
  // them: the same code may name another record in another office.
  bool follows_office;
  const char* none;   // for messages: "<none> com o código ..." ("Nenhum imóvel")
};

// The list of that name, or null.
const LookupList* FindLookupList(const std::string& name);

}  // namespace reportserver
