// The portal's metric families, declared once with their help texts, and
// their names for those that feed them. Seconds for every duration.
#pragma once

#include "host/report-server/ops/metrics.h"

namespace reportserver {

// The process's registry with every family below declared.
Metrics& PortalMetrics();

inline constexpr char kRunsQueued[] = "agency_reports_runs_queued";
inline constexpr char kRunsRunning[] = "agency_reports_runs_running";
inline constexpr char kRunsTotal[] = "agency_reports_runs_total";
inline constexpr char kRunSeconds[] = "agency_reports_run_duration_seconds";
inline constexpr char kRenderingsTotal[] = "agency_reports_renderings_total";
inline constexpr char kDeliveriesTotal[] = "agency_reports_deliveries_total";
inline constexpr char kSignInsFailed[] = "agency_reports_sign_ins_failed_total";
inline constexpr char kSignInsThrottled[] = "agency_reports_sign_ins_throttled_total";
inline constexpr char kRequestsTotal[] = "agency_reports_http_requests_total";
inline constexpr char kRequestSeconds[] = "agency_reports_http_request_duration_seconds";
inline constexpr char kConnectionsClosed[] = "agency_reports_connections_closed_total";
inline constexpr char kStreamsOpen[] = "agency_reports_progress_streams_open";
inline constexpr char kStoreInUse[] = "agency_reports_store_connections_in_use";
inline constexpr char kStoreConnections[] = "agency_reports_store_connections";
inline constexpr char kStoreWaitSeconds[] = "agency_reports_store_wait_seconds_total";
inline constexpr char kEngineLocksReleased[] = "agency_reports_engine_locks_released_total";

}  // namespace reportserver
