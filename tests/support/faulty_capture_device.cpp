#include "faulty_capture_device.h"

#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "platform/capture_device.h"
#include "platform/wave_in_testing.h"

namespace faultinjection {

namespace {

// Everything but read() goes straight to the real device, so recovery after an injected fault
// runs against the real stream.
class FaultyCaptureDevice final : public platform::CaptureDevice {
  public:
    FaultyCaptureDevice(std::unique_ptr<platform::CaptureDevice> inner, ReadFaultPlan plan)
        : inner_(std::move(inner)), plan_(std::move(plan)) {}

    std::size_t bytesPerFrame() const override { return inner_->bytesPerFrame(); }
    std::size_t periodFrames() const override { return inner_->periodFrames(); }
    int start() override { return inner_->start(); }
    void stop() override { inner_->stop(); }
    std::vector<pollfd> pollDescriptors() override { return inner_->pollDescriptors(); }
    int pollEvents(pollfd* fds, std::size_t count, unsigned short* events) override {
        return inner_->pollEvents(fds, count, events);
    }
    long read(void* data, std::size_t frames) override {
        const int fault = plan_(reads_++);
        if (fault >= 0) {
            return inner_->read(data, frames);
        }
        if (fault == -EPIPE || fault == -ESTRPIPE) {
            // A real overrun or suspend leaves the stream stopped; so must a fake one, or a
            // recovery that does nothing would pass.
            inner_->stop();
        }
        return fault;
    }
    int recover(int error) override { return inner_->recover(error); }
    int streamError() override { return inner_->streamError(); }

  private:
    std::unique_ptr<platform::CaptureDevice> inner_;
    ReadFaultPlan plan_;
    std::uint64_t reads_ = 0;  // capture thread only
};

}  // namespace

void setReadFaultPlan(ReadFaultPlan plan) {
    if (!plan) {
        platform::testing::setCaptureOpener({});
        return;
    }
    platform::testing::setCaptureOpener(
        [plan = std::move(plan)](unsigned channels, unsigned rateHz,
                                 std::unique_ptr<platform::CaptureDevice>& out) {
            std::unique_ptr<platform::CaptureDevice> real;
            const platform::MMRESULT opened =
                platform::testing::openDefaultCaptureDevice(channels, rateHz, real);
            if (opened != platform::MMSYSERR_NOERROR) {
                return opened;
            }
            try {
                out = std::make_unique<FaultyCaptureDevice>(std::move(real), plan);
            } catch (const std::bad_alloc&) {
                return platform::MMSYSERR_NOMEM;
            }
            return platform::MMSYSERR_NOERROR;
        });
}

}  // namespace faultinjection
