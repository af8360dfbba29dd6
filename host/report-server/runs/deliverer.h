// Delivery of a run's documents by e-mail, never silently.
//
// A delivery is asked for a run and its recipients; at once each recipient
// gets a delivery row in the store (`retrying`, waiting for the run). When
// the run ends its documents are taken the way a download takes them (the
// chosen formats rendered from the kept record), the mail is composed
// (mailer/report_mail.h: attached within the limit, linked beyond it) and
// sent to each recipient on its own, tried again after the RetryPolicy's
// delays while the failure is temporary. Each row ends `sent`, `link`,
// `failed` (with the server's answer) or `skipped` (a run that printed no
// line, when the schedule says to skip it), and each outcome is in the
// audit trail. After a failure the person the delivery is for hears of it
// (see NoticeAddress).
//
// A person's deliveries asked for by hand are bounded (ByHandRefusal): the
// portal is not a way to mail the same document to thousands.
//
// Deliveries live only as long as the server: stopping it leaves their rows
// `retrying`; the next instance to start claims them (once) and goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/report-server/forms/catalogue.h"
#include "host/report-server/mailer/report_mail.h"
#include "host/report-server/mailer/retry_policy.h"
#include "host/report-server/mailer/smtp_sender.h"
#include "host/report-server/forms/lookups.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/scheduler/recurrence.h"
#include "host/report-server/store/schedules.h"

namespace reportserver {

struct DeliveryOptions {
  mailer::SmtpSettings smtp;  // url empty: no mail server, every delivery fails saying so
  std::string public_url;     // where the portal is reached, for links; may be empty
  std::size_t attach_limit = mailer::kDefaultAttachLimit;
  mailer::RetryPolicy retry;
  std::string zone = scheduler::kDefaultZone;
  // Names the office in the mail; none: its code.
  std::shared_ptr<LookupSource> names;
};

struct DeliveryRequest {
  std::string run;
  std::string schedule;      // empty: a resend of a run no schedule made
  std::string requested_by;  // the schedule's owner, or who asked to resend
  std::string address;       // where the request came from, for the audit trail
  std::vector<std::string> recipients;
  std::vector<std::string> formats;
  bool skip_empty = false;
  bool by_hand = false;  // asked for by a person (a resend, "send now"): counted in their bound
};

// Who hears that a delivery failed: the account it is for when its name is
// a mail address, else the first of the recipients; empty when neither is.
std::string NoticeAddress(const std::string& account, const std::vector<std::string>& recipients);

class Deliverer {
 public:
  // Raises vcl::Exception when the SMTP settings are refused.
  Deliverer(DeliveryOptions options, Catalogue& catalogue, Runner& runner, store::Store& store);
  // Stops every delivery at its next wait; their rows stay `retrying`.
  ~Deliverer();

  // Records the rows and starts the delivery; false (nothing recorded) when
  // too many deliveries wait already.
  bool Deliver(const DeliveryRequest& request);
  // Claims the deliveries a gone instance left `retrying`, and goes on
  // with them; how many.
  int ResumeAbandoned();

  // Why `person` may not ask by hand for `recipients` more deliveries now
  // (in Portuguese), or empty: a request names at most
  // kMostRecipientsByHand, and a person asks for at most kMostByHandPerHour
  // in any hour, counted in the store across every instance.
  std::string ByHandRefusal(const std::string& person, std::size_t recipients);
  static constexpr std::size_t kMostRecipientsByHand = 50;
  static constexpr std::int64_t kMostByHandPerHour = 200;

  // Deliveries going on at once (each may wait between tries), and asked
  // for but not started yet.
  static constexpr std::size_t kMostRunning = 16;
  static constexpr std::size_t kMostWaiting = 1000;

 private:
  struct Job {
    DeliveryRequest request;
    std::vector<store::DeliveryRecord> rows;
  };
  struct Book;
  // What failed for good, for the notice.
  struct Failures {
    std::vector<mailer::SendResult> results;
    int most_tries = 0;
  };
  void Start(Job job);
  void Work(Job job);
  // Waits for the run's end, `run` null when it is unknown; false when the
  // deliverer stops meanwhile.
  bool WaitForEnd(const std::string& id, std::shared_ptr<Run>& run);
  // The documents of `formats`, as a download takes them; raises when one
  // cannot be had.
  std::vector<mailer::Document> DocumentsOf(const std::shared_ptr<Run>& run, const ReportEntry* report,
                                            const std::string& record, const std::vector<std::string>& formats);
  // Sends to each recipient, tried again after the policy's delays; false
  // when the deliverer stops meanwhile.
  bool SendEach(Book& book, const mailer::RunFacts& facts, const std::vector<mailer::Document>& documents,
                Failures& failures);
  void NoticeFailures(Book& book, const mailer::RunFacts& facts, const Failures& failures);
  void Loop();
  // Waits `delay`; false when the deliverer stops meanwhile.
  bool Wait(std::chrono::milliseconds delay);
  std::string Instance() const;

  DeliveryOptions options_;
  Catalogue& catalogue_;
  Runner& runner_;
  store::Store& store_;
  std::unique_ptr<mailer::SmtpSender> sender_;

  std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::deque<Job> waiting_;
  std::vector<std::thread> threads_;
};

}  // namespace reportserver
