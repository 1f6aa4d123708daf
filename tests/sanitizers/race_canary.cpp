// A data race of our own, built only for the ThreadSanitizer stage: the stage's suppressions of
// library noise must still let TSan report it. Two threads append to one unguarded text while a
// Qt string is built beside it, as the program's threads do.
#include <QString>
#include <string>
#include <thread>

int main() {
  std::string shared;
  auto append = [&shared] {
    for (int i = 0; i < 1000; ++i) {
      const QString label = QString::number(i);
      shared += static_cast<char>('0' + label.size());
    }
  };
  std::thread first(append);
  std::thread second(append);
  first.join();
  second.join();
  return shared.empty() ? 1 : 0;
}
