/*
 * Writes a bus configuration to a temporary directory, runs dbus-daemon on it and keeps the
 * address the daemon prints first.
 */
#include "private_bus.h"

#include <QFile>

namespace testsupport {
namespace {

constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateBus::PrivateBus() {
  if (!configDir_.isValid()) return;
  const QString config = configDir_.filePath(QStringLiteral("bus.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) || file.write(kBusConfig) < 0) return;
  // Flushes the text, since the daemon opens the file by its path.
  file.close();
  // With --nofork the daemon stays the direct child that PipedProcess ends; descriptor 1 is the
  // pipe ReadLine() reads.
  daemon_ = std::make_unique<PipedProcess>(std::vector<std::string>{
      "dbus-daemon", "--config-file=" + config.toStdString(), "--nofork", "--print-address=1"});
  address_ = daemon_->ReadLine();
}

}  // namespace testsupport
