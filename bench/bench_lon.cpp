// LON adapter benchmark: one read of FP_State through the adapter thread
// (its ordinary 10 ms pass) and the dispenser driver to a simulated IFSF
// dispenser and back, beside the round trip of the same interface frames
// over a pseudo-terminal to the same simulated network (the station's read
// out, the completion and the answer back), which is the floor of a
// library that carries frames to a far end. Then the CPU time the idle
// adapter thread takes in two seconds.
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "core/base/convert/byte_buffers.h"
#include "devices/pumps/drivers/lon/simulator/ifsf_simulator.h"
#include "devices/pumps/ifsf_dispenser.h"
#include "devices/pumps/lon_adapter.h"
#include "devices/pumps/lon_message.h"

namespace {

constexpr int kReads = 50;
constexpr int kNode = 5;
constexpr int kFpState = 20;

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// One read through the thread: queued, sent, answered, taken.
double ReadThroughTheThread(pumps::TDspDriver& dsp)
{
    pumps::TDeviceDb* fp = dsp.FpDb(1);
    fp->Invalidate(kFpState);
    return bench::Millis([&] {
        fp->RequestRead(kFpState);
        for (int i = 0; i < 10000 && !(fp->IsValid(kFpState) && dsp.Idle != 0); ++i) dsp.Step(1);
    });
}

// The same frames over a pseudo-terminal: the read out behind its length,
// then the two frames that come back.
double RoundTripOverThePty(int fd)
{
    const std::uint8_t read[] = {0x00, 0x01, 0x05, 0x02, 0x01, 0x00, 0x80, 0x00, 0x00, 0x03, 0x01, 0x21, 0x14};
    pumps::TLonSendAddress to;
    to.Subnet = 1;
    to.Node = kNode;
    const pumps::TLonMessage m =
        pumps::BuildLonMessage(read, sizeof read, pumps::kLonServiceAcknowledged, 0, false, false, false, to);
    core::TDynBytes frame;
    pumps::PackLonMessage(m, frame);
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(frame.size() >> 8), static_cast<std::uint8_t>(frame.size())};
    out.insert(out.end(), frame.begin(), frame.end());
    return bench::Millis([&] {
        if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return;
        int frames = 0;
        std::vector<std::uint8_t> in;
        std::uint8_t chunk[512];
        for (int i = 0; i < 100000 && frames < 2; ++i) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) in.insert(in.end(), chunk, chunk + n);
            while (in.size() >= 2) {
                const std::size_t length = (std::size_t{in[0]} << 8) | in[1];
                if (in.size() < 2 + length) break;
                in.erase(in.begin(), in.begin() + 2 + static_cast<std::ptrdiff_t>(length));
                ++frames;
            }
            if (n <= 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
}

}  // namespace

int main()
{
    using namespace pumps::lon::testing;
    double throughThread = 0;
    double idleCpu = 0;
    {
        TIfsfNetwork net;
        net.AddDispenser(kNode);
        TSimLonAdapter adapter;
        adapter.PassMs = 10;
        adapter.SetDestination(2, 1, {}, {0x01}, 0);
        adapter.Open();
        for (int i = 0; i < 20000 && !adapter.IsReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!adapter.IsReady()) {
            std::fprintf(stderr, "bench_lon: the adapter did not come up\n");
            return 1;
        }
        pumps::TDspDriver dsp(kNode);
        dsp.Adapter = &adapter;
        ReadThroughTheThread(dsp);
        for (int i = 0; i < kReads; ++i) throughThread += ReadThroughTheThread(dsp);
        throughThread /= kReads;
        const double before = CpuMs();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        idleCpu = CpuMs() - before;
        adapter.Close();
    }
    double overPty = 0;
    {
        TIfsfNetwork net;
        net.AddDispenser(kNode);
        TLonPtyFarEnd far(net);
        const int fd = open(far.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return 1;
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        RoundTripOverThePty(fd);
        for (int i = 0; i < kReads; ++i) overPty += RoundTripOverThePty(fd);
        overPty /= kReads;
        close(fd);
    }
    std::printf("LON: one FP_State read through the adapter thread (10 ms pass): %.2f ms\n", throughThread);
    std::printf("LON: the same frames' round trip over a pseudo-terminal:         %.2f ms\n", overPty);
    std::printf("LON: CPU time of the idle adapter thread in 2 s:                 %.2f ms\n", idleCpu);
    return 0;
}
