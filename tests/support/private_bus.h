#pragma once

// A D-Bus message bus of the test's own: a dbus-daemon that lets anyone own any name and
// activates nothing, so that no service of the machine can answer on it.

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "piped_process.h"

namespace testsupport {

class PrivateBus {
 public:
  PrivateBus();
  // The bus's address for DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS; empty when the
  // daemon did not start.
  const std::string& Address() const { return address_; }

 private:
  QTemporaryDir configDir_;
  std::unique_ptr<PipedProcess> daemon_;
  std::string address_;
};

}  // namespace testsupport
