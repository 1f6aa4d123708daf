// autostudy-sign PRIVATE_KEY_PEM SIGNER_NAME INPUT OUTPUT
// Writes INPUT with a signature block appended to OUTPUT, executable like the input. The build
// signs update.exe with it; a publisher signs the programs it serves the same way.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/code_signature.h"

namespace {

std::optional<std::string> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: autostudy-sign PRIVATE_KEY_PEM SIGNER_NAME INPUT OUTPUT\n";
    return 2;
  }
  std::optional<std::string> key = ReadAll(argv[1]);
  std::optional<std::string> payload = ReadAll(argv[3]);
  if (!key || !payload) {
    std::cerr << "autostudy-sign: cannot read " << (key ? argv[3] : argv[1]) << "\n";
    return 1;
  }
  std::string signedBytes = platform::SignProgramBytes(*payload, *key, argv[2]);
  if (signedBytes.empty()) {
    std::cerr << "autostudy-sign: " << argv[1] << " holds no Ed25519 private key\n";
    return 1;
  }

  // Written beside the target and renamed, so a failed run never leaves a half-signed program.
  const std::string output = argv[4];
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
  if (stat(argv[3], &inputStat) == 0) chmod(temporary.c_str(), inputStat.st_mode & 07777);
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::cerr << "autostudy-sign: cannot write " << output << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
