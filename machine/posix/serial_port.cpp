// COM1: and COM2: on the host's serial ports, set up through termios.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "machine/error.h"
#include "machine/platform_files.h"
#include "machine/posix/dos_errors.h"
#include "machine/posix/retrying.h"

namespace machine::platform {
namespace {

speed_t SpeedOf(int speed) {
  static const std::pair<int, speed_t> kSpeeds[] = {{75, B75},       {110, B110},      {150, B150},     {300, B300},
                                                    {600, B600},     {1200, B1200},    {1800, B1800},   {2400, B2400},
                                                    {4800, B4800},   {9600, B9600},    {19200, B19200}, {38400, B38400},
                                                    {57600, B57600}, {115200, B115200}};
  for (const auto& [value, code] : kSpeeds) {
    if (value == speed) return code;
  }
  // A speed the table lacks falls back to 300 baud: 14400 matches no entry and yields B300, with
  // no error reported.
  return B300;
}

bool Configure(termios& line, const dosname::SerialOptions& options) {
  cfmakeraw(&line);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // The line still holds the port's earlier settings, and cfmakeraw has just set CS8, so the old
  // bits must go first: CS7 ORed onto CS8 would stay CS8.
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  // dataBits must be 5 to 8, as it indexes the table unchecked: 7 picks kSizes[2], CS7. CLOCAL
  // ignores the modem control lines and CREAD turns the receiver on.
  line.c_cflag |= kSizes[options.dataBits - 5] | CLOCAL | CREAD;
  // At 5 data bits the UART's second stop bit is one and a half long.
  if (options.stopTenths > 10) line.c_cflag |= CSTOPB;
  // CMSPAR fixes the parity bit instead of computing it: at 1 with PARODD (mark), at 0 without
  // (space). Any other letter leaves parity off.
  switch (options.parity) {
    case 'E': line.c_cflag |= PARENB; break;
    case 'O': line.c_cflag |= PARENB | PARODD; break;
    case 'M': line.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': line.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  return cfsetspeed(&line, SpeedOf(options.speed)) == 0;
}

}  // namespace

std::string DefaultSerialPort(int index) { return index == 0 ? "/dev/ttyS0" : "/dev/ttyS1"; }

int SetUpSerialPort(const std::string& port, const dosname::SerialOptions& options) {
  // O_NONBLOCK keeps the open from waiting for a carrier, since CLOCAL may not be set yet;
  // O_NOCTTY keeps the port from becoming the controlling terminal.
  const int fd = posix::Retrying([&] { return open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return posix::PortOpenError(errno);
  termios line{};
  int number = 0;
  if (tcgetattr(fd, &line) != 0) {
    // ENOTTY means the name opened but is no terminal device.
    number = errno == ENOTTY ? kDeviceUnavailable : kDeviceIOError;
  } else if (!Configure(line, options) || tcsetattr(fd, TCSANOW, &line) != 0) {
    number = kDeviceIOError;
  }
  close(fd);
  return number;
}

}  // namespace machine::platform
