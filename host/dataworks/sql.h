// What reports call to read the database: ExecutarSQL and DestruirSQL, the
// single-value look-up of the shared data module, SQL literals and the
// interval filter built from a selection text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/connection.h"
#include "host/vcl/client_dataset.h"
#include "host/vcl/variant.h"

namespace dataworks {

// Runs `sql` over `connection` (the default connection when null) in a
// read-only transaction and returns every row in a new dataset. `values` as
// in TnConnection::Query (empty for Null). Callers pass the same fixed values
// for the other arguments (True, False, -1, "", no connection, True); the
// data layer ignores them, because it always reads every row at once into a
// dataset of its own, read-only, with no index and nothing cached.
std::unique_ptr<TnClientDataSet> ExecutarSQL(const std::string& sql,
                                             const vcl::VariantArray& values,
                                             bool read_only = true, bool cached = false,
                                             int packet_records = -1,
                                             const std::string& index_field_names = "",
                                             TnConnection* connection = nullptr,
                                             bool fetch_all = true);

// Frees the dataset with its maps and clears the variable; null is fine.
void DestruirSQL(std::unique_ptr<TnClientDataSet>& data_set);

// Releases datasets with DestruirSQL when the scope ends, whether the report
// finished or an exception is on its way out. The reports name every dataset
// variable they will fill before the first query, so a failure anywhere
// (a query, the printing) leaves none behind:
//
//   dataworks::LiberarAoSair liberar(FCdsPlaca, FCdsEmpresa);
class LiberarAoSair {
 public:
  template <class... DataSets>
  explicit LiberarAoSair(DataSets&... data_sets) : data_sets_{&data_sets...} {}
  ~LiberarAoSair() {
    for (std::unique_ptr<TnClientDataSet>* data_set : data_sets_) DestruirSQL(*data_set);
  }
  LiberarAoSair(const LiberarAoSair&) = delete;
  LiberarAoSair& operator=(const LiberarAoSair&) = delete;

 private:
  std::vector<std::unique_ptr<TnClientDataSet>*> data_sets_;
};

// The shared data module.
class TnDMSQLDataSet {
 public:
  // That column of the first row of `table` meeting `condition`, or Null.
  vcl::Variant PegarValorCampo(const std::string& table, const std::string& column,
                               const std::string& condition);
};
TnDMSQLDataSet& nDMSQLDataSet();

// An SQL literal. Integers as decimal text; texts quoted with inner quotes
// doubled; with ftFloat, a text in the host's number format becomes a literal
// with a point; with ftDate, a text in the short date format becomes a date
// literal 'yyyy-mm-dd'. A text that does not convert raises vcl::EConvertError.
std::string ValorParaSQL(const vcl::Variant& value,
                         std::optional<vcl::TFieldType> type = std::nullopt);

// Kinds of inclusion of an interval filter; callers pass the one of ordinal 1.
enum class TnpqTypeInclusionExV { tieExcluir = 0, tieIncluir = 1 };

// An SQL condition limiting `column` to the numbers and inclusive ranges of a
// selection text ("1-5; 8 ;10": items separated by ';' or ',', blanks allowed
// around items and around '-'). Built only from the parsed numbers and the
// column name. With `with_and` true the result is empty (empty text) or
// begins with " AND "; with false it is the bare condition. A malformed text
// raises vcl::Exception "Seleção inválida: ...". Callers pass n = 0, or
// n = 3 and m = -1; the condition is the same whatever they are, so the data
// layer ignores them.
std::string FilterInterval(const std::string& column, const std::string& text,
                           TnpqTypeInclusionExV kind, bool with_and, int n);
std::string FilterInterval(const std::string& column, const std::string& text,
                           TnpqTypeInclusionExV kind, bool with_and, int n, int m);

// Appends to `sql` the inclusion filter of `column` for the selection text
// `text` (with its own leading AND) when `text` is not blank after trimming;
// the untrimmed text is what gets parsed. `n` and `m` go to FilterInterval
// as the caller's query passes them (the listings 0, the sign reports 3, -1).
void AcrescentarFiltroIntervalo(std::string& sql, const std::string& column,
                                const std::string& text);
void AcrescentarFiltroIntervalo(std::string& sql, const std::string& column,
                                const std::string& text, int n, int m);

// Appends " and ((<condition>) or (<column> = 0))" when `text` is not blank
// after trimming: the selected codes, and the rows that have none (code 0),
// as the sign and key movement ledgers select properties.
void AcrescentarFiltroIntervaloOuNenhum(std::string& sql, const std::string& column,
                                        const std::string& text);

}  // namespace dataworks
