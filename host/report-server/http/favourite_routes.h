// The routes of the parameters a person keeps: their favourites (a named set
// of parameters per report, saved from the form and run in one step) and the
// parameters of their latest run of a report, which the form starts from.
//
//   GET    /api/favourites[?report=NAME]   200 [favourite], the caller's own
//   POST   /api/favourites {"report", "name", "params": [["NAME", "VALUE"], ...]}
//                                          201 favourite; the parameters are
//                                          checked on the report's form first
//   DELETE /api/favourites/ID              200 favourite; 404 for another's
//   GET    /api/reports/NAME/last-params   200 {"params", "run"}: the caller's
//                                          latest run of it ([] and null: none)
//
// A favourite is {"id", "report", "name", "params", "created"}. Running one
// goes through the run route, so every check of a run applies to it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host/report-server/http/http_gate.h"
#include "host/report-server/forms/catalogue.h"
#include "host/report-server/store/store.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace reportserver {

// The caller's favourites as the API lists them ([] without a caller, or
// when the store cannot be read): every report's, or `report`'s.
nlohmann::json CallerFavourites(store::Store& store, auth::HttpGate& gate, const httplib::Request& req,
                                const std::string& report = "");

// Adds the routes to `http`; the arguments outlive it.
void InstallFavouriteRoutes(httplib::Server& http, Catalogue& catalogue, auth::HttpGate& gate,
                            store::Store& store);

}  // namespace reportserver
