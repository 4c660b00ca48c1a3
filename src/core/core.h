// The core as every front end starts and ends it: the service settings, the
// instance lock on the state folder, the restored session and queue, the
// runtime and the command table, and the closing save. The window and the
// headless host differ only in their shell and in how they report a refusal.
//
//   Core::Started started = Core::start({.service_settings_file = path}, log);
//   if (!started.core) return report(started.refusal, started.problem);
//   CoreContext ctx = started.core->context(shell);
//   started.core->commands().call(ctx, name, std::move(args), respond);  // per call
//   started.core->save();  // at the end: items in transfer lead the saved queue
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "commands/command_table.h"
#include "context/core_context.h"
#include "runtime/instance_lock.h"

namespace orv {

struct CoreOptions {
  std::string service_settings_file;  // "": the build's settings alone
  std::size_t command_workers = 4;
};

class Core {
 public:
  enum class Refusal {
    none,
    bad_settings,     // the settings file cannot be read
    already_running,  // another running copy holds the state folder
  };
  struct Started {
    std::unique_ptr<Core> core;  // null when refused
    Refusal refusal = Refusal::none;
    std::string problem;  // what to tell the user
  };

  // Reads the settings, takes the lock and restores the files; starts no
  // task. Files that cannot be read are kept aside and reported to `log`.
  static Started start(const CoreOptions& options, std::shared_ptr<Log> log);

  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // The context of every call and task, with the front end's shell (the
  // window hands in its own once it exists).
  CoreContext context(std::shared_ptr<Shell> shell);
  const CommandTable& commands() const { return table_; }
  // The closing save: commands and transfers still running are not waited
  // for; their part files stay on disk to be continued next run.
  void save();

 private:
  Core(std::shared_ptr<const ServiceSettings> settings, std::shared_ptr<const CorePaths> paths,
       std::shared_ptr<Log> log, InstanceLock lock, std::size_t workers);

  std::shared_ptr<const ServiceSettings> settings_;
  std::shared_ptr<const CorePaths> paths_;
  std::shared_ptr<Log> log_;
  InstanceLock lock_;  // held until the process ends: no second copy saves this state
  std::shared_ptr<AppState> state_;
  Runtime runtime_;
  CommandTable table_;
};

}  // namespace orv
