// The bell on Windows: a short square-wave tone through waveOut, queued
// without blocking. Silent where no output device opens. The device is
// closed once its tone has played, so an idle program holds none.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace win32host {

class Bell {
 public:
  ~Bell();
  void Ring();
  // Signalled when a tone has finished (nullptr while none plays).
  HANDLE Event() const { return playing_ ? event_ : nullptr; }
  // The tone has finished: the device is closed.
  void Finished();

 private:
  HWAVEOUT device_ = nullptr;
  HANDLE event_ = nullptr;
  WAVEHDR header_{};
  std::vector<int16_t> tone_;
  bool playing_ = false;
  bool failed_ = false;
};

}  // namespace win32host
