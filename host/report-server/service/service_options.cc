/*
 * Registers the service's three command-line options on a CLI11 app and turns CLI11's
 * configuration-file errors into Portuguese messages.
 */
#include "host/report-server/service/service_options.h"

#include "host/hosting/program_version.h"
#include "host/hosting/setup_error.h"

namespace reportserver {

CLI::Option* AddServiceOptions(CLI::App& app, std::string& data_dir, const hosting::ProgramTree& tree) {
  CLI::Option* folder =
      app.add_option("--data-dir", data_dir,
                     "where the store (portal.fdb), the kept documents and the work folder are; "
                     "nothing is written elsewhere (default: " + tree.data.string() + ")")
          ->type_name("DIR");
  const std::string config = tree.default_config.string();
  app.set_config("--config", config,
                 "read options from this file (TOML or INI): one key per long option, e.g. "
                 "listen = \"127.0.0.1:8080\"; an option given here wins" +
                     (config.empty() ? std::string() : " (default: " + config + ", when present)"))
      ->type_name("FILE");
  // With extras refused, a key in the file that matches no option is an error instead of being
  // ignored.
  app.allow_config_extras(false);
  app.set_version_flag("--version", hosting::ProgramVersion("report-server"),
                       "print the version and the commit it was built from");
  return folder;
}

std::string ConfigErrorText(const std::string& what) {
  const std::string unknown = "INI was not able to parse ";
  // rfind at position 0 is a prefix test: "INI was not able to parse foo" gives the unknown-key
  // message ending in "foo".
  if (what.rfind(unknown, 0) == 0) {
    return "chave desconhecida no arquivo de configuração: " + what.substr(unknown.size());
  }
  return "arquivo de configuração: " + hosting::OneLine(what);
}

}  // namespace reportserver
