// Counters, gauges and histograms of the process, and their exposition in
// Prometheus's text format (version 0.0.4) for GET /metrics.
//
// A family is declared once, with its help text (and a histogram's bucket
// bounds); its series come into being the first time they are touched,
// one per set of label values. Every member may be called from any thread.
// Label values must come from a bounded set (a report's name, a state, a
// route's pattern), never from what a client writes.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace reportserver {

class Metrics {
 public:
  using Labels = std::vector<std::pair<std::string, std::string>>;

  void DeclareCounter(const std::string& name, const std::string& help);
  void DeclareGauge(const std::string& name, const std::string& help);
  void DeclareHistogram(const std::string& name, const std::string& help, std::vector<double> bounds);

  // On an undeclared family these do nothing. Set on a counter is for one
  // that mirrors a total kept elsewhere.
  void Add(const std::string& name, const Labels& labels, double amount = 1);
  void Set(const std::string& name, const Labels& labels, double value);
  void Observe(const std::string& name, const Labels& labels, double value);

  // Every family, in the order declared, its series sorted by labels.
  std::string Exposition() const;

  // The process's own, which the routes, the runner and the deliverer feed.
  static Metrics& Process();

 private:
  enum class Kind { kCounter, kGauge, kHistogram };
  struct Series {
    double value = 0;             // counter, gauge; a histogram's sum
    std::vector<double> buckets;  // a histogram's counts per bound (not cumulative)
    double count = 0;
  };
  struct Family {
    Kind kind;
    std::string help;
    std::vector<double> bounds;
    std::map<Labels, Series> series;
  };
  void Declare(const std::string& name, Kind kind, const std::string& help, std::vector<double> bounds);
  Series* Find(const std::string& name, const Labels& labels, Kind kind);  // with mutex_ held

  mutable std::mutex mutex_;
  std::vector<std::string> order_;
  std::map<std::string, Family> families_;
};

}  // namespace reportserver
