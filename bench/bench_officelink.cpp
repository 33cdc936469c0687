// The office link: one package file (50 MB by default) sent to a test
// office over loopback TCP in an office session, through the block
// protocol with DES on after EstablishConnection. The floor (the peer) is
// the cipher's own work over the same bytes: the package enciphered in the
// protocol's 1024-byte blocks, as the sending side must, and deciphered
// again, as the receiving side must, one after the other on one thread
// with the session's key. A bare TCP copy of the same bytes is shown
// beside it for reference only: it was the floor once, and an unfair one,
// since it does none of the enciphering the link cannot do without (the
// cipher alone took 85 % of the transfer). The office checks that what
// arrived is the package byte for byte.
//
//   bench_officelink [megabytes]   (default 50)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "bench_timing.h"
#include "core/channels/modem_connection.h"
#include "core/channels/tcp_channel.h"
#include "core/checksums/des_coder.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_session.h"
#include "core/office/rsa.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"

namespace {

struct BenchStation : core::IOfficeStation {
    std::int32_t RudID() override { return 7; }
    void BuildConnectionRecord(std::uint8_t (&)[core::kConnectionRecordSize]) override {}
    void InstallNewRudID(std::int32_t) override {}
};

double BareTcp(const std::string& bytes, bool& same)
{
    core::TServerSocket server;
    const std::uint16_t port = server.Open(0, 1, "127.0.0.1");
    std::string got(bytes.size(), '\0');
    const double ms = bench::Millis([&] {
        std::thread rx([&] {
            std::unique_ptr<core::TTcpSocket> in = server.AcceptChannel(10000);
            for (std::size_t at = 0; at < got.size();) {
                const std::int32_t n = in->Read(got.data() + at, static_cast<std::int32_t>(std::min<std::size_t>(got.size() - at, 1 << 16)), 5000);
                if (n <= 0) std::exit(2);
                at += static_cast<std::size_t>(n);
            }
        });
        core::TClientSocket out;
        out.connect("127.0.0.1", port, 5000);
        for (std::size_t at = 0; at < bytes.size(); at += 1024)
            out.Write(bytes.data() + at, static_cast<std::int32_t>(std::min<std::size_t>(1024, bytes.size() - at)), 0);
        rx.join();
    });
    same = got == bytes;
    return ms;
}

// Enciphers the bytes block by block as the sender does, then deciphers
// them as the receiver does; true when they come back as they were.
double CipherFloor(const std::string& bytes, core::TDESCoder& coder, bool& same)
{
    constexpr std::size_t kBlock = 1024;
    std::string work = bytes;
    const double ms = bench::Millis([&] {
        for (std::size_t at = 0; at < work.size(); at += kBlock) {
            const auto n = static_cast<std::int32_t>(std::min(kBlock, work.size() - at));
            coder.Encrypt(work.data() + at, core::TDESCoder::RoundUp8(n));
        }
        for (std::size_t at = 0; at < work.size(); at += kBlock) {
            const auto n = static_cast<std::int32_t>(std::min(kBlock, work.size() - at));
            coder.Decrypt(work.data() + at, core::TDESCoder::RoundUp8(n));
        }
    });
    same = work == bytes;
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 50;
    char dirTemplate[] = "/tmp/bench_officelink_XXXXXX";
    const std::string root = ::mkdtemp(dirTemplate);
    core::TExchangeFolders folders;
    folders.InitBoxPaths(root + "/boxes");
    std::string package(static_cast<std::size_t>(megabytes << 20), '\0');
    std::mt19937 random(42);
    for (char& c : package) c = static_cast<char>(random() & 0xFF);
    const std::string name = "7-1.ds";
    {
        os::TFileStream file(folders.OutboundDirName() + "/" + name, os::fmCreate);
        file.WriteBuffer(package.data(), static_cast<std::int64_t>(package.size()));
    }
    core::TRsaPublicKey pub;
    core::TRsaPrivateKey priv;
    core::RsaGenerateKeyPair(pub, priv, 512);
    core::TOfficeKeyStore keys(root);
    keys.SetKey(5, pub);
    BenchStation station;

    core::TServerSocket server;
    const std::uint16_t port = server.Open(0, 1, "127.0.0.1");
    std::thread stationSide([&] {
        std::unique_ptr<core::TTcpSocket> channel = server.AcceptChannel(10000);
        core::TSecureModemConnection connection(channel.get());
        core::TOfficeSession session(connection, folders, keys, station);
        session.Run();
    });
    core::TClientSocket socket;
    socket.connect("127.0.0.1", port, 5000);
    core::TSecureModemConnection office(&socket);
    core::TDESCoder coder;
    auto transact = [&](const std::string& request) {
        office.Send(request.data(), static_cast<std::int32_t>(request.size()));
        rtl::TMemoryStream answer;
        const std::int32_t n = office.ReceiveStream(answer, true);
        return std::string(answer.Memory(), static_cast<std::size_t>(n));
    };
    const std::string hello = transact(std::string(1, '\x01'));
    std::string record;
    if (hello.size() < 13 || core::RsaDecrypt(&priv, hello.substr(13), record) != core::rsaOk) return 2;
    coder.SetKeyData(record.data(), 8);
    office.SetCoder(&coder);
    std::string request(1, '\x04');
    request.append(4, '\0');
    request += core::EncodeFileRecord({1, static_cast<std::uint32_t>(package.size()), 0, name});
    std::string got;
    const double ours = bench::Millis([&] { got = transact(request); });
    transact(std::string(1, '\x0A'));
    stationSide.join();
    bool bareSame = false;
    const double bare = BareTcp(package, bareSame);
    bool cipherSame = false;
    const double cipher = CipherFloor(package, coder, cipherSame);
    const auto mbps = [&](double ms) { return static_cast<double>(megabytes) * 1000 / ms; };
    std::printf("%lld MB package over loopback TCP\n", static_cast<long long>(megabytes));
    std::printf("%-44s %9.0f ms  %7.1f MB/s\n", "DES over the same bytes, both ways (peer)", cipher, mbps(cipher));
    std::printf("%-44s %9.0f ms  %7.1f MB/s   ours %.2fx\n", "office SendFile, block protocol + DES", ours, mbps(ours),
                ours / cipher);
    std::printf("%-44s %9.0f ms  %7.1f MB/s   (reference)\n", "bare TCP copy, no cipher", bare, mbps(bare));
    const bool same = got == package && bareSame && cipherSame;
    std::printf("  (all back byte for byte: %s)\n", same ? "yes" : "NO");
    std::system(("rm -rf " + root).c_str());
    return same ? 0 : 1;
}
