#include "faulty_capture_device.h"

#include <cerrno>
#include <mutex>
#include <utility>

#include "alsa_capture_device.h"
#include "platform/wave_in_testing.h"

namespace platform {

namespace {

struct PlanSlot {
    std::mutex mutex;  // the plan is set by the test thread and copied by whoever opens a device
    testing::ReadFaultPlan plan;
};

PlanSlot& planSlot() {
    static PlanSlot slot;
    return slot;
}

// Everything but read() goes straight to the real device, so recovery after an injected fault
// runs against the real stream.
class FaultyCaptureDevice final : public CaptureDevice {
  public:
    FaultyCaptureDevice(std::unique_ptr<CaptureDevice> inner, testing::ReadFaultPlan plan)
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
    std::unique_ptr<CaptureDevice> inner_;
    testing::ReadFaultPlan plan_;
    std::uint64_t reads_ = 0;  // capture thread only
};

}  // namespace

std::unique_ptr<CaptureDevice> applyReadFaultPlan(std::unique_ptr<CaptureDevice> device) {
    PlanSlot& slot = planSlot();
    testing::ReadFaultPlan plan;
    {
        std::lock_guard lock(slot.mutex);
        plan = slot.plan;
    }
    if (!plan) {
        return device;
    }
    return std::make_unique<FaultyCaptureDevice>(std::move(device), std::move(plan));
}

namespace testing {

void setReadFaultPlan(ReadFaultPlan plan) {
    PlanSlot& slot = planSlot();
    std::lock_guard lock(slot.mutex);
    std::swap(slot.plan, plan);
}

void reloadAudioConfiguration() {
    reloadAlsaConfiguration();
}

}  // namespace testing

}  // namespace platform
