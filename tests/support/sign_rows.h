// Small agency databases for the sign report tests: only the rows a case
// needs (offices, sign types, signs, movements, properties with addresses).
#pragma once

#include <optional>
#include <string>

#include "host/vcl/datetime.h"
#include "host/vcl/variant.h"
#include "tests/support/test_database.h"

namespace testing_support {

// Takes day, month, year and passes them to EncodeDate in year, month, day order, wrapped as a
// date-time variant so the result can be bound directly as a movement date.
inline vcl::Variant Data(int day, int month, int year) {
  return vcl::DateTimeValue{vcl::EncodeDate(year, month, day)};
}

// Inserts only the rows a case needs.
class SignDatabase {
 public:
  // Every helper writes through this one database, so rows from separate calls can refer to each
  // other by code.
  TestDatabase db;

  // An office needs two rows that share one code: the financial-person row holding name and
  // federal registration, then the ESCRITORIO row keyed by the same code.
  void Escritorio(int codigo, const std::string& nome, const std::string& cnpj) {
    db.Exec("insert into PESSOAFINANCEIRO (CODIGOPESSOAFIN, NOME, INSCFEDERAL) values (:c, :n, :i)",
            {int64_t{codigo}, nome, cnpj});
    db.Exec("insert into ESCRITORIO (CODIGOESCRIT) values (:c)", {int64_t{codigo}});
  }
  void TipoPlaca(int codigo, const std::string& descricao) {
    db.Exec("insert into TIPOPLACA (CODIGOTIPOPLACA, DESCRICAO) values (:c, :d)",
            {int64_t{codigo}, descricao});
  }
  // A missing referencia is bound as SQL null through vcl::Null rather than as an empty string, so
  // cases can tell a sign without reference from one with a blank reference.
  void Placa(int escritorio, int codigo, std::optional<std::string> referencia, int tipo,
             double comprimento, double altura, double saldo_total) {
    db.Exec("insert into PLACA (CODIGOESCRIT, CODIGOPLACA, REFERENCIA, CODIGOTIPOPLACA, "
            "COMPRIMENTO, ALTURA, SALDOTOTAL) values (:e, :c, :r, :t, :cp, :a, :s)",
            {int64_t{escritorio}, int64_t{codigo},
             referencia ? vcl::Variant(*referencia) : vcl::Variant(vcl::Null{}), int64_t{tipo},
             comprimento, altura, saldo_total});
  }
  // The date is taken as a variant, normally built with Data; observacao defaults to an empty
  // string, which is stored as text, not null.
  void Movimento(int escritorio, int codigo, int tipo, const vcl::Variant& data, int placa,
                 int imovel, double quantidade, const std::string& observacao = "") {
    db.Exec("insert into PLACAMOVIMENTO (CODIGOESCRIT, CODIGOMOVIMENTO, TIPOMOVIMENTO, "
            "DATAMOVIMENTO, CODIGOPLACA, CODIGOIMOVEL, QUANTIDADE, OBSERVACAO) "
            "values (:e, :c, :t, :d, :p, :i, :q, :o)",
            {int64_t{escritorio}, int64_t{codigo}, int64_t{tipo}, data, int64_t{placa},
             int64_t{imovel}, quantidade, observacao});
  }
  // A property with its type and an address "<tipo> <logradouro>" in a
  // district and municipality; every code is the property's own.
  void Imovel(int escritorio, int codigo, const std::string& tipo_imovel,
              const std::string& tipo_logradouro, const std::string& logradouro,
              const std::string& numero, const std::string& complemento_endereco,
              const std::string& bairro, const std::string& municipio, const std::string& uf) {
    // One code keys every row this call inserts, so each property gets its own type, street-type,
    // street, district, municipality and address rows.
    const int64_t c = codigo;
    // TIPOIMOVEL is always written as 0; only the description varies.
    db.Exec("insert into TPIMOVEL (CODIGOTPIMOVEL, TIPOIMOVEL, DSTPIMOVEL) values (:c, 0, :d)",
            {c, tipo_imovel});
    db.Exec("insert into TIPOLOGRADORO (CODIGOTIPOLOGRADORO, DSTIPOLOGRADORO) values (:c, :d)",
            {c, tipo_logradouro});
    db.Exec("insert into LOGRADORO (CODIGOLOGRADORO, NOMELOGRADORO) values (:c, :d)",
            {c, logradouro});
    db.Exec("insert into BAIRRO (CODIGOBAIRRO, NOMEBAIRRO) values (:c, :d)", {c, bairro});
    db.Exec("insert into MUNICIPIO (CODIGOMUNICIPIO, NOMEMUNIC, SIGLAESTADO) values (:c, :d, :u)",
            {c, municipio, uf});
    // The named parameter :c appears four times and is bound once, pointing the address at the
    // four lookup rows inserted above.
    db.Exec("insert into ENDERECO (CODIGOENDERECO, CODIGOTIPOLOGRADORO, CODIGOLOGRADORO, "
            "CODIGOBAIRRO, CODIGOMUNICIPIO, COMPLEMENTO) values (:c, :c, :c, :c, :c, :k)",
            {c, complemento_endereco});
    // The property links to its office and to its type and address through the shared code; the
    // street number is stored as text.
    db.Exec("insert into IMOVEL (CODIGOESCRIT, CODIGOIMOVEL, CODIGOTPIMOVEL, CODIGOENDERECO, "
            "NRENDERECO) values (:e, :c, :c, :c, :n)",
            {int64_t{escritorio}, c, numero});
  }
};

}  // namespace testing_support
