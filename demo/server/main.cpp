// autostudy-demo-server: the local demo platform site and update service.

#include <pthread.h>
#include <csignal>
#include <iostream>

#include "server/certificates.h"
#include "server/command_line.h"
#include "server/demo_server.h"

using namespace autostudy::demo;

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.mode) {
    case CommandLine::Mode::kHelp:
      std::cout << kUsage;
      return 0;
    case CommandLine::Mode::kError:
      std::cerr << "autostudy-demo-server: " << line.error << '\n' << kUsage;
      return 2;
    case CommandLine::Mode::kMakeCerts: {
      const std::string error = MakeCertificates(line.certDirectory);
      if (!error.empty()) {
        std::cerr << "autostudy-demo-server: " << error << '\n';
        return 1;
      }
      std::cout << "certificates written to " << line.certDirectory << '\n';
      return 0;
    }
    case CommandLine::Mode::kServe:
      break;
  }

  // The signals are taken by sigwait below; every thread started later inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  DemoServer server(line.options);
  const std::string error = server.Start();
  if (!error.empty()) {
    std::cerr << "autostudy-demo-server: " << error << '\n';
    return 1;
  }
  // Readers take the ports from the front and the update address from the end of the line.
  std::cout << "ready site-port=" << server.SitePort() << " update-port=" << server.UpdatePort()
            << " site-scheme=" << server.SiteScheme()
            << " sign-in-path=" << line.options.conventions.signInPath
            << " site=" << server.SiteScheme() << "://127.0.0.1:" << server.SitePort()
            << "/ update=https://127.0.0.1:" << server.UpdatePort() << "/" << std::endl;

  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.Stop();
  std::cout << "summary\n" << server.Records().SummaryText() << std::flush;
  return 0;
}
