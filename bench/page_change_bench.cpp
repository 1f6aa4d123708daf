// How long a page change takes through the kit: from Navigate to the first element operation
// that the new document answers, with pages that the local server delays by 0 and 500 ms. The
// GUI thread's longest gap between two beats of a 10-ms timer is reported beside it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kitapi/kit_interface.h"
#include "local_server.h"

extern "C" {
int webview2_startinit(const char* dataFolder);
browser::Browser* yisinwebview_open(void* hostWindow, const char* startAddress,
                                    const browser::BrowserOpenOptions* options);
}

namespace {

testsupport::LocalServer* server = nullptr;
browser::Browser* pageBrowser = nullptr;

// Runs work on a thread of its own, as the study task does, while the GUI thread serves it.
void RunOnWorker(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
}

void BM_PageChange(benchmark::State& state) {
  const auto delay = std::to_string(state.range(0));
  std::vector<double> latencies;
  qint64 longestGap = 0;
  QElapsedTimer beat;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout,
                   [&] { longestGap = std::max(longestGap, beat.restart()); });
  beat.start();
  heartbeat.start(10);
  static int serial = 0;
  for (auto _ : state) {
    const std::string marker = std::to_string(++serial);
    QElapsedTimer took;
    took.start();
    RunOnWorker([&] {
      pageBrowser->Navigate(server->Url("/page?delay=" + delay + "&n=" + marker));
      while (pageBrowser->ElementText("#mark", 1) != marker) {
      }
    });
    const double seconds = static_cast<double>(took.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    latencies.push_back(seconds * 1000);
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2];
  state.counters["max_ms"] = latencies.back();
  state.counters["longest_gui_gap_ms"] = static_cast<double>(longestGap);
}
BENCHMARK(BM_PageChange)
    ->ArgName("delay_ms")
    ->Arg(0)
    ->Arg(500)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The engine comes from the kit library, which needs shared contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);

  testsupport::LocalServer localServer;
  localServer.Routes().Get(
      "/page", [](const httplib::Request& request, httplib::Response& response) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::stoi(request.get_param_value("delay"))));
        const std::string n = request.get_param_value("n");
        response.set_content("<!doctype html><div id=\"mark\">" + n + "</div>", "text/html");
      });
  if (!localServer.Start()) return 1;
  server = &localServer;

  testsupport::TempDir dataDir;
  webview2_startinit(dataDir.Path().c_str());
  QWidget host;
  host.resize(800, 600);
  host.show();
  browser::BrowserOpenOptions options;
  options.Text(browser::BrowserOpenOptions::kDataFolderField) = dataDir.Path();
  pageBrowser = yisinwebview_open(&host, localServer.Url("/page?delay=0&n=0").c_str(), &options);
  if (!pageBrowser) return 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
