// The file downloader against the curl command-line tool, fetching the same 200 MB file from the
// same local server in the same run. The downloader's "vs_curl" counter is its throughput as a
// share of curl's (goal: at least 0.9).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "local_server.h"
#include "platform/event.h"
#include "weblib/file_downloader.h"

extern char** environ;

namespace {

constexpr size_t kFileSize = 200u * 1024 * 1024;
constexpr size_t kServeChunk = 256 * 1024;

// The file and the server that hands it out, made once for the run; the temp dir goes at exit.
struct Fixture {
  testsupport::TempDir dir;
  std::string source = dir.File("source.bin");
  std::string target = dir.File("target.bin");
  testsupport::LocalServer server;
  std::string url;
  bool ready = false;

  Fixture() {
    {
      std::ofstream out(source, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
      for (size_t written = 0; written < kFileSize; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
      if (!out) return;
    }
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    server.Routes().Get("/big.bin", [fd](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          kFileSize, "application/octet-stream",
          [fd](size_t offset, size_t length, httplib::DataSink& sink) {
            std::string chunk(std::min(length, kServeChunk), '\0');
            ssize_t got = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(offset));
            return got > 0 && sink.write(chunk.data(), static_cast<size_t>(got));
          });
    });
    ready = server.Start();
    url = server.Url("/big.bin");
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

double curlBytesPerSecond = 0;

bool RunCurl(const std::string& url, const std::string& target) {
  const char* argv[] = {"curl", "-s", "--noproxy", "*", "-o", target.c_str(), url.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return false;
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Fetches the file once per iteration, timing only the fetch, and checks each result. Returns
// the throughput in bytes per second; 0 when a fetch failed.
double MeasureFetches(benchmark::State& state, const std::function<bool(const Fixture&)>& fetch) {
  Fixture& fixture = Shared();
  if (!fixture.ready) {
    state.SkipWithError("no server");
    return 0;
  }
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool fetched = fetch(fixture);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    std::error_code error;
    bool complete = std::filesystem::file_size(fixture.target, error) == kFileSize;
    std::filesystem::remove(fixture.target, error);
    state.ResumeTiming();
    if (!fetched || !complete) {
      state.SkipWithError("incomplete download");
      return 0;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
  return static_cast<double>(state.iterations() * kFileSize) / seconds;
}

void BM_CurlTool(benchmark::State& state) {
  curlBytesPerSecond = MeasureFetches(
      state, [](const Fixture& fixture) { return RunCurl(fixture.url, fixture.target); });
}

void BM_FileDownloader(benchmark::State& state) {
  double bytesPerSecond = MeasureFetches(state, [](const Fixture& fixture) {
    platform::Event done;
    weblib::FileDownloader downloader;
    if (!downloader.Start(fixture.url, fixture.target, &done)) return false;
    done.Wait();
    downloader.Stop();
    return true;
  });
  if (bytesPerSecond > 0 && curlBytesPerSecond > 0) {
    state.counters["vs_curl"] = bytesPerSecond / curlBytesPerSecond;
  }
}

// curl first, so that the downloader can report its share.
BENCHMARK(BM_CurlTool)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileDownloader)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
