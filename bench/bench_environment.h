#pragma once
// What the cases run against, built once per run: two application folders
// with the library and the platform beside it (a steady one whose platform
// stays up and serves the timed calls, and one for the cold starts), the
// library loaded from the steady folder with its session held, a bare client
// of that session, the named-pipe echo server with its client, and the
// decision's two machines.

#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/bare_caller.h"
#include "bench/support/decide_fixture.h"
#include "bench/support/pipe_client.h"
#include "bench/support/run_record.h"
#include "harness/client_app_folder.h"
#include "harness/scratch_dir.h"
#include "sample/client_library.h"

namespace kiv::bench {

// How long a helper process or server may take to get ready.
constexpr DWORD kStartTimeoutMs = 60000;

// A folder laid out as an application ships the library: library and
// platform copied in under their own names, with the settings switch that
// pins the platform beside the library. Throws when a copy fails.
std::unique_ptr<test::ClientAppFolder> MakeAppFolder(const std::string& tag, const std::filesystem::path& library,
                                                     const std::filesystem::path& platform);

class BenchEnvironment {
 public:
  BenchEnvironment();

  // Builds everything; false (the failure recorded) when any part cannot be
  // made. TearDown is due either way.
  bool SetUp(RunRecord& record);
  // Ends the pipe server (a failure when it outlives its client), the
  // session and every platform started from the folders, and removes them.
  void TearDown(RunRecord& record);

  // This program, which the cases start again in its helper modes.
  const std::filesystem::path& selfPath() const { return selfPath_; }
  const std::filesystem::path& workDir() const { return workDir_->path(); }
  const test::ClientAppFolder& steadyFolder() const { return *steadyFolder_; }
  const test::ClientAppFolder& coldFolder() const { return *coldFolder_; }

  ClientLibrary& library() { return library_; }
  // The library's session reference of this process, held from SetUp on. A
  // case that needs the process without one drops it and takes it again;
  // TakeSessionReference is false when that ClientInit fails.
  void DropSessionReference();
  bool TakeSessionReference();

  BareCaller& bare() { return *bare_; }
  PipeClient& pipe() { return *pipe_; }
  const DecideFixture& decideMachine(bool withHistory) const { return withHistory ? *decideFull_ : *decideNone_; }

 private:
  bool StartPipeServer(RunRecord& record);

  std::filesystem::path selfPath_;
  std::filesystem::path binDir_;

  std::unique_ptr<test::ScopedEnvironmentVariable> platformOptions_;
  std::unique_ptr<test::ClientAppFolder> steadyFolder_;
  std::unique_ptr<test::ClientAppFolder> coldFolder_;
  std::unique_ptr<test::ScratchDir> workDir_;
  ClientLibrary library_;
  bool sessionHeld_ = false;

  std::unique_ptr<BareCaller> bare_;

  std::unique_ptr<test::ChildProcess> pipeServer_;
  std::unique_ptr<PipeClient> pipe_;

  std::unique_ptr<DecideFixture> decideFull_;
  std::unique_ptr<DecideFixture> decideNone_;
};

}  // namespace kiv::bench
