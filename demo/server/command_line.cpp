#include "server/command_line.h"

#include <charconv>

namespace autostudy::demo {

const char kUsage[] =
    "usage: autostudy-demo-server --cert FILE --key FILE [options]\n"
    "       autostudy-demo-server --make-certs DIR\n"
    "  --site-port N        platform site, plain HTTP on 127.0.0.1 (default 8480, 0: any)\n"
    "  --update-port N      update service, HTTPS on 127.0.0.1 (default 8443, 0: any)\n"
    "  --cert FILE --key FILE   the update service's certificate and key (PEM)\n"
    "  --offer-version V    version the update service offers (default 1.1.4)\n"
    "  --quot               write the product's section with &quot; for quotes\n"
    "  --new-program PATH   file served as the new program (download/new-program)\n"
    "  --updater PATH       file served as the updater (download/update.exe)\n"
    "  --track-seconds N    length of the silent video track (default 5)\n"
    "  --make-certs DIR     write ca.pem, server.pem and server-key.pem into DIR and exit\n";

namespace {

bool ParseNumber(const std::string& text, int low, int high, int& value) {
  int parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
    return false;
  value = parsed;
  return true;
}

CommandLine Error(std::string message) {
  CommandLine line;
  line.mode = CommandLine::Mode::kError;
  line.error = std::move(message);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  ServerOptions& options = line.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      line.mode = CommandLine::Mode::kHelp;
      return line;
    }
    if (flag == "--quot") {
      options.quoteEntities = true;
      continue;
    }
    if (i + 1 >= args.size()) return Error(flag + " needs a value");
    const std::string& value = args[++i];
    if (flag == "--site-port" || flag == "--update-port") {
      int& port = flag == "--site-port" ? options.sitePort : options.updatePort;
      if (!ParseNumber(value, 0, 65535, port)) return Error("bad port for " + flag + ": " + value);
    } else if (flag == "--track-seconds") {
      if (!ParseNumber(value, 1, 600, options.trackSeconds))
        return Error("--track-seconds takes 1 to 600: " + value);
    } else if (flag == "--cert") {
      options.certFile = value;
    } else if (flag == "--key") {
      options.keyFile = value;
    } else if (flag == "--offer-version") {
      options.offerVersion = value;
    } else if (flag == "--new-program") {
      options.newProgramPath = value;
    } else if (flag == "--updater") {
      options.updaterPath = value;
    } else if (flag == "--make-certs") {
      line.mode = CommandLine::Mode::kMakeCerts;
      line.certDirectory = value;
    } else {
      return Error("unknown option " + flag);
    }
  }
  if (line.mode == CommandLine::Mode::kServe &&
      (options.certFile.empty() || options.keyFile.empty())) {
    return Error("the update service needs --cert and --key (make them with --make-certs DIR)");
  }
  return line;
}

}  // namespace autostudy::demo
