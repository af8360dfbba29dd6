/*
 * Keeps named metric families in one map guarded by a single mutex and renders them as Prometheus
 * text. Declare registers a family once and records its name in order_, which fixes the exposition
 * order. Add, Set and Observe each take the lock, then look up or create a series through Find,
 * keyed by the exact label list, so the same labels in another order make a separate series.
 * Exposition takes the lock too and walks order_. It prints counters and gauges as one line per
 * series, and histograms as cumulative buckets, a +Inf bucket, a sum and a count.
 */
#include "host/report-server/ops/metrics.h"

#include <cmath>
#include <cstdio>

namespace reportserver {

namespace {

// HELP text: backslash and line feed escaped.
std::string EscapeHelp(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A label value: backslash, double quote and line feed escaped.
std::string EscapeLabel(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"') {
      out += "\\\"";
    } else {
      // Every character other than the double quote goes through EscapeHelp, so a backslash
      // becomes two and a line feed becomes backslash-n, as in help text.
      out += EscapeHelp(std::string(1, c));
    }
  }
  return out;
}

std::string Number(double value) {
  // Infinities and NaN take the spellings the text format uses rather than printf's inf and nan.
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (std::isnan(value)) return "NaN";
  char text[40];
  // Whole numbers below 1e15 in size print with no decimal point (3 gives 3). The rest use nine
  // significant digits, so a sum of 0.2, 0.5, 0.7 and 3.0 prints as 4.4 without its binary tail.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.9g", value);
  }
  return text;
}

std::string LabelText(const Metrics::Labels& labels) {
  if (labels.empty()) return "";
  std::string text = "{";
  for (const auto& [key, value] : labels) {
    // Before the first pair only the opening brace is in text, so a size above one means a pair is
    // already written and a comma must precede the next.
    if (text.size() > 1) text += ",";
    text += key + "=\"" + EscapeLabel(value) + "\"";
  }
  return text + "}";
}

}  // namespace

void Metrics::Declare(const std::string& name, Kind kind, const std::string& help,
                      std::vector<double> bounds) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second declaration of a name is ignored: the first kind, help and bounds stay.
  if (families_.count(name)) return;
  order_.push_back(name);
  families_[name] = Family{kind, help, std::move(bounds), {}};
}

void Metrics::DeclareCounter(const std::string& name, const std::string& help) {
  Declare(name, Kind::kCounter, help, {});
}

void Metrics::DeclareGauge(const std::string& name, const std::string& help) {
  Declare(name, Kind::kGauge, help, {});
}

void Metrics::DeclareHistogram(const std::string& name, const std::string& help,
                               std::vector<double> bounds) {
  Declare(name, Kind::kHistogram, help, std::move(bounds));
}

Metrics::Series* Metrics::Find(const std::string& name, const Labels& labels, Kind kind) {
  auto family = families_.find(name);
  if (family == families_.end() || family->second.kind != kind) return nullptr;
  // operator[] creates an empty series the first time a label list is seen. A missing family or a
  // kind mismatch returns before this, so no series is created for them.
  Series& series = family->second.series[labels];
  // Sizing on each lookup keeps one bucket per bound; for an existing series it changes nothing.
  if (kind == Kind::kHistogram) series.buckets.resize(family->second.bounds.size());
  return &series;
}

void Metrics::Add(const std::string& name, const Labels& labels, double amount) {
  std::lock_guard<std::mutex> lock(mutex_);
  Series* series = Find(name, labels, Kind::kCounter);
  // Falling back to a gauge lets one call raise, or with a negative amount lower, either kind; a
  // histogram name matches neither and is ignored.
  if (!series) series = Find(name, labels, Kind::kGauge);
  if (series) series->value += amount;
}

void Metrics::Set(const std::string& name, const Labels& labels, double value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Series* series = Find(name, labels, Kind::kGauge);
  // Gauges are tried first, then counters; histograms are left untouched.
  if (!series) series = Find(name, labels, Kind::kCounter);
  if (series) series->value = value;
}

void Metrics::Observe(const std::string& name, const Labels& labels, double value) {
  std::lock_guard<std::mutex> lock(mutex_);
  Series* series = Find(name, labels, Kind::kHistogram);
  if (!series) return;
  // Bounds are taken as ascending: the value counts in the first bucket whose bound is at or above
  // it. A value above every bound lands in no bucket but still raises count, which Exposition
  // prints as the +Inf bucket.
  const std::vector<double>& bounds = families_[name].bounds;
  for (size_t i = 0; i < bounds.size(); ++i) {
    if (value <= bounds[i]) {
      series->buckets[i] += 1;
      break;
    }
  }
  series->value += value;
  series->count += 1;
}

std::string Metrics::Exposition() const {
  // Indexed by Kind's underlying value, so this order must match the enum's: counter, gauge,
  // histogram.
  static const char* const kTypes[] = {"counter", "gauge", "histogram"};
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const std::string& name : order_) {
    const Family& family = families_.at(name);
    text += "# HELP " + name + " " + EscapeHelp(family.help) + "\n";
    text += "# TYPE " + name + " " + kTypes[static_cast<int>(family.kind)] + "\n";
    for (const auto& [labels, series] : family.series) {
      if (family.kind != Kind::kHistogram) {
        text += name + LabelText(labels) + " " + Number(series.value) + "\n";
        continue;
      }
      double cumulative = 0;
      // One pass more than there are bounds; the extra pass writes the +Inf bucket from count.
      // With bounds 0.5, 1 and 2.5, per-bound counts 2, 1 and 0, and 4 observations, the lines
      // show 2, 3, 3 and 4.
      for (size_t i = 0; i <= family.bounds.size(); ++i) {
        Labels with_bound = labels;
        const bool last = i == family.bounds.size();
        if (!last) cumulative += series.buckets[i];
        // The le label goes after the series' own labels.
        with_bound.emplace_back("le", last ? "+Inf" : Number(family.bounds[i]));
        text += name + "_bucket" + LabelText(with_bound) + " " + Number(last ? series.count : cumulative) + "\n";
      }
      text += name + "_sum" + LabelText(labels) + " " + Number(series.value) + "\n";
      text += name + "_count" + LabelText(labels) + " " + Number(series.count) + "\n";
    }
  }
  return text;
}

Metrics& Metrics::Process() {
  // Allocated once and never destroyed, so it remains a live object while other statics are torn
  // down at exit.
  static Metrics* metrics = new Metrics;
  return *metrics;
}

}  // namespace reportserver
