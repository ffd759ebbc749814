// The builder's main line, in its phases: the screen's start, the lock and the repair
// of a killed run, the source (the report, or the lists), the reading phase, the
// sorting phase, and the move of the finished files into place.
#include "builder/build_run.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "builder/index_sorter.h"
#include "builder/install.h"
#include "builder/report_reader.h"
#include "common/runtime_error.h"
#include "common/version.h"
#include "sitedb/change_list.h"
#include "sitedb/kept_lists.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace builder {

using sitedb::Status;

namespace {

using sitedb::IndexFileName;
using sitedb::IndexLayout;
using sitedb::IndexSchema;
using sitedb::LetterTableName;
using sitedb::SchemaOf;

const std::string kSiteFileName(sitedb::kSiteFileName);

/// Holds SIGINT, SIGTERM and SIGHUP while the finished files are renamed, so that an
/// interrupt cannot stop the run between the first and the last rename.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

class Build {
 public:
  /// A build from the report in `dir`, or from the lists `lists` asks for when given.
  Build(const std::string& dir, Screen* screen, FileSystem* fs, int max_shrink, BuildOutcome* outcome,
        const BuildWaits& waits, const ListRequest* lists, ListsRead* lists_read = nullptr)
      : dir_(dir),
        screen_(screen),
        fs_(fs),
        max_shrink_(max_shrink),
        outcome_(outcome),
        waits_(waits),
        lists_(lists),
        lists_read_(lists_read),
        lock_(fs),
        report_(fs) {}

  int Run() {
    ShowStart();
    int exit = Prepare();
    if (exit == kGoOn) exit = lists_ != nullptr ? ReadLists() : OpenReport();
    if (exit == kGoOn) exit = ReadingPhase();
    if (exit == kGoOn) exit = SortingPhase();
    if (exit == kGoOn) exit = InstallPhase();
    if (exit == kGoOn) exit = ShowEnd();
    return exit;
  }

 private:
  /// What a phase returns when the run goes on to the next; anything else is the exit
  /// status the run ends with.
  static constexpr int kGoOn = -1;

  void ShowStart() {
    screen_->Begin();
    screen_->CentredLine(2, "Setting up VESKLIST.DAT and its indexes. Version " + std::string(common::kScreenVersion));
    working_on_ = lists_read_ != nullptr && !lists_read_->names.empty() ? lists_read_->names[0]
                  : lists_ == nullptr || lists_->paths.empty()         ? std::string(kReportName)
                                                                         : ListFileName(lists_->paths[0]);
    screen_->CentredLine(4, "Working on " + working_on_);
    screen_->CounterLabel(34, 6, "Record:  ");
    screen_->Banner(8);
  }

  /// One builder at a time, and before anything else the repair of a killed one.
  int Prepare() {
    Status status = lock_.Take(dir_, waits_.builder_lock_ms);
    if (!status.ok() && status.system_error == EWOULDBLOCK) {
      return Busy("Another VLCREATE is building in this directory; try again later");
    }
    if (!status.ok()) return Fail(status);
    status = Recover();
    if (!status.ok()) return Fail(status);
    return kGoOn;
  }

  int OpenReport() {
    Status status = report_.Open(Path(kReportName), kReportName);
    // Only a report that does not exist is missing; one that cannot be opened (no
    // permission, a link loop, a directory) is an error like any other.
    if (!status.ok() && status.system_error == ENOENT) return ReportMissing();
    if (!status.ok()) return Fail(status);
    outcome_->report_bytes = ReportSize(Path(kReportName));
    return kGoOn;
  }

  /// The lists, read whole before anything is written: a list that cannot be taken
  /// ends the run with the database in place untouched.
  int ReadLists() {
    if (lists_read_ != nullptr) {
      read_ = std::move(*lists_read_);
    } else {
      read_ = builder::ReadLists(fs_, dir_, *lists_, [this](const std::string& name) {
        if (name == working_on_) return;
        working_on_ = name;
        screen_->CentredLine(4, "Working on " + name);
      });
    }
    switch (read_.result) {
      case ListsRead::Result::kRead:
        return kGoOn;
      case ListsRead::Result::kMissing:
        screen_->ErrorLine(read_.error + "; nothing was changed");
        return kExitReportMissing;
      case ListsRead::Result::kRefused:
        screen_->ErrorLine(read_.error + "; nothing was changed");
        return kExitRefused;
      case ListsRead::Result::kSystem:
        break;
    }
    screen_->ErrorLine(read_.error);
    return read_.system_error;
  }

  int SortingPhase() {
    screen_->CentredLine(8, "Finished, and this is the total record count");
    screen_->CentredLine(10, "Indexes will now be sorted");
    screen_->Banner(12);
    screen_->Wait(2000);

    auto sorter = std::make_unique<IndexSorter>();
    for (IndexId id : kSortingOrder) {
      screen_->CentredLine(8, "Working on " + IndexFileName(id));
      screen_->CounterLabel(0, 10, "Record:     ");
      if (id == IndexId::kLocate) screen_->Banner(12);
      Status status = SortIndex(id, count_, sorter.get());
      if (!status.ok()) return Fail(status);
    }
    screen_->EndOfPhase();
    return kGoOn;
  }

  int InstallPhase() {
    Status status = WriteChangeList();
    if (!status.ok()) return Fail(status);
    status = Install();
    if (!status.ok() && status.system_error == EWOULDBLOCK) {
      return Busy("VESKLIST.DAT stayed in use by a door; nothing was installed, try again later");
    }
    if (!status.ok()) return Fail(status);
    return kGoOn;
  }

  int ShowEnd() {
    screen_->Clear();
    screen_->SetColour(kLightGreen);
    screen_->TextAt(17, 2, "VLCREATE.EXE, ");
    screen_->SetColour(kWhite);
    screen_->TextAt(31, 2, "Version " + std::string(common::kScreenVersion));
    screen_->SetColour(kLightGreen);
    screen_->TextAt(43, 2, ", normal termination");
    screen_->SetColour(kYellow);
    screen_->CentredLine(4, "Happy Searching!");
    screen_->Banner(6);
    screen_->Wait(500);
    screen_->End(9);
    return kExitOk;
  }

  std::string Path(const std::string& name) const { return dir_.empty() ? name : dir_ + "/" + name; }

  int ReportMissing() {
    screen_->Clear();
    screen_->SetColour(kYellow);
    screen_->CentredLine(2, "@$#^%#&^@& LOCATE.RPT not found");
    screen_->CentredLine(4, "LOCATE.RPT must be in current directory");
    screen_->SetColour(kBlinkingYellow);
    screen_->CentredLine(6, "Program Terminated");
    screen_->SetColour(kYellow);
    screen_->CentredLine(8, "VLCREATE.EXE - Version " + std::string(common::kScreenVersion));
    screen_->Banner(10);
    screen_->Wait(500);
    screen_->End(13);
    outcome_->report_missing = true;
    return kExitReportMissing;
  }

  /// Creates `name` under its temporary name `name` + `suffix`, remembering it for removal.
  Status CreateTemporary(OutputFile* file, const std::string& name, const char* suffix) {
    std::string path = Path(name + suffix);
    temporaries_.push_back(path);
    return file->Create(path, name);
  }

  /// Writes every site's record and the working form of each index, from the report
  /// or the lists; then compares the sites with the database in place.
  int ReadingPhase() {
    Status status = WriteSites();
    if (!status.ok()) return Fail(status);
    screen_->EndOfPhase();
    status = CompareWithPrevious();
    if (!status.ok()) return Fail(status);
    if (ShrinkRefused(*outcome_, max_shrink_)) return Refuse();
    return kGoOn;
  }

  Status WriteSites() {
    OutputFile work[kReadingOrder.size()] = {OutputFile(fs_), OutputFile(fs_), OutputFile(fs_), OutputFile(fs_),
                                             OutputFile(fs_), OutputFile(fs_), OutputFile(fs_), OutputFile(fs_)};
    OutputFile sites(fs_);
    Status status;
    for (std::size_t k = 0; k < kReadingOrder.size() && status.ok(); ++k) {
      status = CreateTemporary(&work[k], IndexFileName(kReadingOrder[k]), kWorkSuffix);
    }
    if (status.ok()) status = CreateTemporary(&sites, kSiteFileName, kNewSuffix);
    if (!status.ok()) return status;

    new_sites_.reserve(sitedb::kMaxRecords * sitedb::kRecordSize);
    auto take = [&](long number, const SiteFields& fields) {
      Status appended = AppendWorkingFormPairs(work, number, fields);
      if (!appended.ok()) return appended;
      const sitedb::SiteRecord& record = fields.ToRecord();
      new_sites_ += record.bytes();
      appended = sites.Append(record.bytes());
      if (appended.ok()) screen_->Counter(6, number);
      return appended;
    };
    status = lists_ != nullptr ? TakeListSites(take) : TakeReportSites(take);
    if (!status.ok()) return status;

    // Everything written is closed before anything is read back. The working forms
    // are scratch files, so only the record file goes to disk (forced at the install).
    for (OutputFile& file : work) {
      status = file.Close(false);
      if (!status.ok()) return status;
    }
    status = sites.CloseWritingBack();
    if (!status.ok()) return status;
    if (lists_ != nullptr) return WriteListFiles();
    return report_.Close();
  }

  using TakeSite = std::function<Status(long number, const SiteFields& fields)>;

  Status TakeReportSites(const TakeSite& take) {
    ReportTally tally;
    Status status = ReadSites(&report_, take, &tally);
    if (!status.ok()) return status;
    count_ = tally.sites;
    outcome_->report_read = true;
    outcome_->sites = tally.sites;
    outcome_->dropped = tally.dropped;
    outcome_->last_site_unended = tally.last_site_unended;
    return Status::Ok();
  }

  /// The lists' first kMaxRecords sites (all the reader keeps); the rest are counted as left out.
  Status TakeListSites(const TakeSite& take) {
    const std::vector<NodelistSite>& sites = read_.reader.sites();
    const long taken = std::min(static_cast<long>(sites.size()), static_cast<long>(sitedb::kMaxRecords));
    addresses_.clear();
    for (long k = 0; k < taken; ++k) {
      Status status = take(k + 1, sites[static_cast<std::size_t>(k)].fields);
      if (!status.ok()) return status;
      addresses_.push_back(sites[static_cast<std::size_t>(k)].telnet);
    }
    count_ = taken;
    outcome_->lists_read = true;
    outcome_->list_names = read_.names;
    outcome_->tally = read_.reader.tally();
    outcome_->list_warnings = read_.reader.warnings();
    outcome_->sites = taken;
    outcome_->dropped = static_cast<long>(sites.size()) - taken + read_.reader.tally().past_cap;
    return Status::Ok();
  }

  /// The telnet addresses of the records written, and the lists they came from.
  Status WriteListFiles() {
    sitedb::SiteAddresses addresses;
    addresses.site_count = count_;
    addresses.site_digest = sitedb::SiteDigestOf(new_sites_);
    addresses.addresses = addresses_;  // kept too, for the comparison with the addresses in place
    Status status = WriteWhole(std::string(sitedb::kSiteAddressesName), sitedb::EncodeSiteAddresses(addresses));
    if (status.ok()) status = WriteWhole(std::string(sitedb::kKeptListsName), sitedb::EncodeKeptLists(read_.kept));
    return status;
  }

  /// `name` under its temporary name, holding `bytes`, on its way to disk.
  Status WriteWhole(const std::string& name, const std::string& bytes) {
    OutputFile file(fs_);
    Status status = CreateTemporary(&file, name, kNewSuffix);
    if (status.ok()) status = file.Append(bytes);
    if (status.ok()) status = file.CloseWritingBack();
    return status;
  }

  Status SortIndex(IndexId id, long count, IndexSorter* sorter) {
    const IndexSchema& index_schema = SchemaOf(id);
    const bool site_layout = index_schema.layout == IndexLayout::kSiteKeys;
    std::string rdx = IndexFileName(id);
    std::string work_path = Path(rdx + kWorkSuffix);
    InputFile work(fs_);
    Status status = work.Open(work_path, rdx);
    if (status.ok()) status = sorter->ReadBack(&work, index_schema.folded, count, rdx, screen_);
    if (status.ok()) status = work.Close();
    if (!status.ok()) return status;

    sorter->Sort(screen_);

    OutputFile index(fs_);
    OutputFile letters(fs_);
    status = CreateTemporary(&index, rdx, kNewSuffix);
    if (status.ok() && index_schema.has_letter_table) {
      status = CreateTemporary(&letters, LetterTableName(id), kNewSuffix);
    }
    if (status.ok()) status = sorter->WriteFinal(site_layout, &index, &letters, screen_);
    if (status.ok()) status = index.CloseWritingBack();
    if (status.ok() && index_schema.has_letter_table) status = letters.CloseWritingBack();
    if (!status.ok()) return status;
    // The final form replaces the working form, which is no longer needed.
    fs_->Unlink(work_path);
    return Status::Ok();
  }

  /// Undoes an install that a killed run left, and removes what any run left behind.
  Status Recover() {
    SignalsHeld held;
    return RecoverDirectory(fs_, dir_);
  }

  /// Moves the finished files into place, none of which is then a temporary any more.
  Status Install() {
    SignalsHeld held;
    Status status =
        InstallDatabase(fs_, dir_, lists_ != nullptr ? BuildKind::kLists : BuildKind::kReport, waits_.install_lock_ms);
    if (status.ok()) temporaries_.clear();
    return status;
  }

  /// Reads the database in place, for the change the build makes to it.
  Status CompareWithPrevious() {
    Status status = ReadDatabaseInPlace(fs_, dir_, lists_ != nullptr, &previous_);
    if (!status.ok()) return status;
    outcome_->compared = true;
    outcome_->previous_sites = static_cast<long>(previous_.sites.size() / sitedb::kRecordSize);
    // A build from lists has the addresses of its sites; a report's have none to compare.
    const SiteAddressList* previous_addresses = previous_.addresses ? &*previous_.addresses : nullptr;
    match_ = lists_ != nullptr ? MatchSites(previous_.sites, new_sites_, SiteKey::kNodeId, previous_addresses, &addresses_)
                               : MatchSites(previous_.sites, new_sites_, SiteKey::kSiteNumber);
    outcome_->change = match_.Counts();
    return Status::Ok();
  }

  /// The change list of this build, under its temporary name like every file it installs.
  Status WriteChangeList() {
    return WriteWhole(std::string(sitedb::kChangeListName),
                      sitedb::EncodeChangeList(
                          ListChanges(previous_.sites, new_sites_, match_, previous_.exists, fs_->LocalTime())));
  }

  /// Ends a build that --max-shrink refuses, before anything is moved into place.
  int Refuse() {
    RemoveTemporaries();
    screen_->ErrorLine(RefusalLine(*outcome_, max_shrink_));
    return kExitRefused;
  }

  void RemoveTemporaries() {
    for (const std::string& path : temporaries_) fs_->Unlink(path);
    temporaries_.clear();
  }

  /// Ends a run that others kept from its work; the previous database stands.
  int Busy(std::string_view why) {
    RemoveTemporaries();
    screen_->ErrorLine(why);
    return kExitBusy;
  }

  int Fail(const Status& status) {
    RemoveTemporaries();
    if (status.code == Status::Code::kUnfit) {
      screen_->ErrorLine("Build refused: " + status.where + "; nothing was changed");
      return kExitRefused;
    }
    int error = status.error_number();
    screen_->ErrorLine(common::RuntimeErrorLine(error, status.where));
    return error;
  }

  std::string dir_;
  Screen* screen_;
  FileSystem* fs_;
  int max_shrink_;
  BuildOutcome* outcome_;
  BuildWaits waits_;
  const ListRequest* lists_;  // none: a build from the report
  ListsRead* lists_read_;     // the lists read already, or none: read them as lists_ asks
  BuilderLock lock_;
  InputFile report_;
  ListsRead read_;
  SiteAddressList addresses_;  // of the list sites taken, in record order
  std::string working_on_;  // the file the screen names
  long count_ = 0;  // the sites taken
  std::vector<std::string> temporaries_;
  std::string new_sites_;  // the records written, for the comparison with the old ones
  DatabaseInPlace previous_;  // the database the build replaces
  SiteMatch match_;
};

}  // namespace

int RunListsReadBuild(const std::string& dir, ListsRead read, Screen* screen, FileSystem* fs, int max_shrink,
                      BuildOutcome* outcome, const BuildWaits& waits) {
  BuildOutcome unused;
  const ListRequest request;
  return Build(dir, screen, fs, max_shrink, outcome != nullptr ? outcome : &unused, waits, &request, &read).Run();
}

int RunBuild(const std::string& dir, Screen* screen, FileSystem* fs, int max_shrink, BuildOutcome* outcome,
             const BuildWaits& waits) {
  BuildOutcome unused;
  return Build(dir, screen, fs, max_shrink, outcome != nullptr ? outcome : &unused, waits, nullptr).Run();
}

int RunListBuild(const std::string& dir, const ListRequest& lists, Screen* screen, FileSystem* fs, int max_shrink,
                 BuildOutcome* outcome, const BuildWaits& waits) {
  BuildOutcome unused;
  return Build(dir, screen, fs, max_shrink, outcome != nullptr ? outcome : &unused, waits, &lists).Run();
}

}  // namespace builder
