#include "host/win32/win32_bell.h"

#include <mmsystem.h>

#include "host/common/bell_tone.h"

namespace win32host {

Bell::~Bell() {
  if (device_ != nullptr) {
    waveOutReset(device_);
    Finished();
  }
  if (event_ != nullptr) CloseHandle(event_);
}

void Bell::Ring() {
  if (failed_ || playing_) return;  // a tone still playing stands for this one too
  if (tone_.empty()) tone_ = hostcommon::BellTone();
  if (event_ == nullptr) event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = hostcommon::kBellRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = hostcommon::kBellRate * 2;
  if (event_ == nullptr || waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event_), 0,
                                       CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    device_ = nullptr;
    failed_ = true;  // no device: the bell is silent from now on
    return;
  }
  header_ = WAVEHDR{};
  header_.lpData = reinterpret_cast<LPSTR>(tone_.data());
  header_.dwBufferLength = static_cast<DWORD>(tone_.size() * sizeof(short));
  if (waveOutPrepareHeader(device_, &header_, sizeof header_) != MMSYSERR_NOERROR ||
      waveOutWrite(device_, &header_, sizeof header_) != MMSYSERR_NOERROR) {
    Finished();
    return;
  }
  playing_ = true;
}

void Bell::Finished() {
  if (device_ == nullptr) return;
  // The event also fires when the device opens; only a played header ends it.
  if (playing_ && (header_.dwFlags & WHDR_DONE) == 0) return;
  waveOutUnprepareHeader(device_, &header_, sizeof header_);
  waveOutClose(device_);
  device_ = nullptr;
  playing_ = false;
}

}  // namespace win32host
