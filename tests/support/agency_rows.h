// A small agency for the property and person listing tests: the office 1
// and the address 1 from the start, then the persons, property types,
// properties, values and owner links a case needs.
#pragma once

#include <string>

#include "host/vcl/variant.h"
#include "tests/support/test_database.h"

namespace testing_support {

// Writes the rows a case needs; the address 1 ("Rua das Flores" in
// "Centro - São Paulo/SP") and the office 1 exist from the start.
class Agency {
 public:
  Agency() {
    db.Exec("INSERT INTO MUNICIPIO (CODIGOMUNICIPIO, NOMEMUNIC, SIGLAESTADO) VALUES (1, 'São Paulo', 'SP')");
    db.Exec("INSERT INTO BAIRRO (CODIGOBAIRRO, NOMEBAIRRO, CODIGOMUNICIPIO) VALUES (1, 'Centro', 1)");
    db.Exec("INSERT INTO TIPOLOGRADORO (CODIGOTIPOLOGRADORO, DSTIPOLOGRADORO) VALUES (1, 'Rua')");
    db.Exec("INSERT INTO LOGRADORO (CODIGOLOGRADORO, NOMELOGRADORO, CODIGOTIPOLOGRADORO, "
            "CODIGOMUNICIPIO) VALUES (1, 'das Flores', 1, 1)");
    db.Exec("INSERT INTO ENDERECO (CODIGOENDERECO, CODIGOTIPOLOGRADORO, CODIGOLOGRADORO, "
            "CODIGOBAIRRO, CODIGOMUNICIPIO, CEP) VALUES (1, 1, 1, 1, 1, '01000-000')");
    Pessoa(1, "IMOBILIARIA CENTRAL", "12.345.678/0001-90");
  }

  void Pessoa(int codigo, const std::string& nome, const std::string& inscricao = "") {
    db.Exec("INSERT INTO PESSOAFINANCEIRO (CODIGOPESSOAFIN, NOME, INSCFEDERAL) VALUES (:v1, :v2, :v3)",
            {int64_t{codigo}, nome, inscricao});
  }
  // A property type record whose TIPOIMOVEL is `tipo`; its code is 100 + tipo.
  void TipoImovel(int tipo, const std::string& descricao) {
    db.Exec("INSERT INTO TPIMOVEL (CODIGOTPIMOVEL, TIPOIMOVEL, DSTPIMOVEL) VALUES (:v1, :v2, :v3)",
            {int64_t{100 + tipo}, int64_t{tipo}, descricao});
  }
  // A property of office `escrit` at address 1 with number `numero`.
  void Imovel(int codigo, int tipo, int negociacao, const std::string& numero = "10",
              int escrit = 1) {
    db.Exec("INSERT INTO IMOVEL (CODIGOESCRIT, CODIGOIMOVEL, CODIGOTPIMOVEL, CODIGOENDERECO, "
            "NRENDERECO, NEGOCIACAO, BAIXADO, DTCADASTRO, REF) VALUES (:v1, :v2, :v3, 1, :v4, :v5, 0, "
            "'2024-01-01', :v6)",
            {int64_t{escrit}, int64_t{codigo}, int64_t{100 + tipo}, numero, int64_t{negociacao},
             "REF" + std::to_string(codigo)});
  }
  void Valores(int codigo, double venda, double locacao, int escrit = 1) {
    db.Exec("INSERT INTO IMOVELVALORES (CODIGOESCRIT, CODIGOIMOVEL, VLRVENDA, VLRLOCACAO) "
            "VALUES (:v1, :v2, :v3, :v4)",
            {int64_t{escrit}, int64_t{codigo}, venda, locacao});
  }
  // An owner link; responsible owners have both flags '1'.
  void Dono(int imovel, int pessoa, const char* responsavel = "1", const char* vinculo = "1",
            int escrit = 1) {
    vcl::Variant r = responsavel ? vcl::Variant(std::string(responsavel)) : vcl::Variant();
    vcl::Variant v = vinculo ? vcl::Variant(std::string(vinculo)) : vcl::Variant();
    db.Exec("INSERT INTO IMOVELPESSOA (CODIGOESCRIT, CODIGOIMOVEL, CODIGOPESSOAFIN, RESPONSAVEL, "
            "TIPOVINCULO) VALUES (:v1, :v2, :v3, :v4, :v5)",
            {int64_t{escrit}, int64_t{imovel}, int64_t{pessoa}, r, v});
  }

  TestDatabase db;
};

}  // namespace testing_support
