// autostudy-sign --key PRIVATE_KEY_PEM --signer NAME --product TITLE --role program|updater
//                --version VERSION INPUT OUTPUT
// Writes INPUT with a signature block appended to OUTPUT, executable like the input. The block
// binds the signer, the product, the role and the version. The build signs update.exe with it
// (role "updater"); a publisher signs the main programs it serves (role "program") the same way.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/code_signature.h"
#include "updateprotocol/update_protocol.h"

namespace {

std::optional<std::string> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr char kUsage[] =
    "usage: autostudy-sign --key PRIVATE_KEY_PEM --signer NAME --product TITLE "
    "--role program|updater --version VERSION INPUT OUTPUT\n";

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!argument.starts_with("--")) {
      files.push_back(argument);
    } else if (i + 1 < argc) {
      options[argument] = argv[++i];
    } else {
      files.clear();
      break;
    }
  }
  const bool complete = files.size() == 2 && options.size() == 5 && options.count("--key") &&
                        options.count("--signer") && options.count("--product") &&
                        options.count("--role") && options.count("--version");
  if (!complete) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& role = options["--role"];
  if (role != updateclient::kRoleProgram && role != updateclient::kRoleUpdater) {
    std::cerr << "autostudy-sign: the role is \"program\" or \"updater\", not " << role << "\n";
    return 2;
  }
  const std::string& keyFile = options["--key"];
  const std::string& input = files[0];
  std::optional<std::string> key = ReadAll(keyFile.c_str());
  std::optional<std::string> payload = ReadAll(input.c_str());
  if (!key || !payload) {
    std::cerr << "autostudy-sign: cannot read " << (key ? input : keyFile) << "\n";
    return 1;
  }
  const platform::SignedRelease release{options["--signer"], options["--product"], role,
                                        options["--version"]};
  std::string signedBytes = platform::SignProgramBytes(*payload, *key, release);
  if (signedBytes.empty()) {
    std::cerr << "autostudy-sign: " << keyFile << " holds no Ed25519 private key\n";
    return 1;
  }

  // Written beside the target and renamed, so a failed run never leaves a half-signed program.
  const std::string& output = files[1];
  const std::string temporary = output + ".signing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(signedBytes.data(), static_cast<std::streamsize>(signedBytes.size()));
    if (!out.flush()) {
      std::cerr << "autostudy-sign: cannot write " << temporary << "\n";
      std::remove(temporary.c_str());
      return 1;
    }
  }
  struct stat inputStat {};
  if (stat(input.c_str(), &inputStat) == 0) chmod(temporary.c_str(), inputStat.st_mode & 07777);
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::cerr << "autostudy-sign: cannot write " << output << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
