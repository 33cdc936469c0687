// The office's side of an office link session for the tests: a master
// with its own key pair over a TCP connection, speaking the block protocol.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/channels/modem_connection.h"
#include "core/channels/tcp_channel.h"
#include "core/checksums/crc32.h"
#include "core/checksums/des_coder.h"
#include "core/office/office_session.h"
#include "core/office/rsa.h"
#include "platform/rtl/stream.h"

namespace core::testing {

// The office's side of a session: the master.
class TestOffice {
public:
    TestOffice() : connection_(&socket_) { RsaGenerateKeyPair(pub, priv, 512); }
    void Connect(std::uint16_t port)
    {
        connection_.SetCoder(nullptr);
        connection_.Reset();
        socket_.connect("127.0.0.1", port, 5000);
    }
    void Send(const std::string& request) { connection_.Send(request.data(), static_cast<std::int32_t>(request.size())); }
    std::string Receive()
    {
        rtl::TMemoryStream answer;
        const std::int32_t n = connection_.ReceiveStream(answer, true);
        return std::string(answer.Memory(), static_cast<std::size_t>(n));
    }
    std::string Transact(const std::string& request)
    {
        Send(request);
        return Receive();
    }
    // EstablishConnection: deciphers the record, checks its CRC and turns DES on.
    std::string Establish(std::uint32_t expectedKeyNumber)
    {
        const std::string answer = Transact(std::string(1, '\x01'));
        EXPECT_EQ(answer[0], 1);
        EXPECT_EQ(rtl::GetU32LE(answer.data() + 1), 1033u);
        EXPECT_EQ(rtl::GetU32LE(answer.data() + 5), expectedKeyNumber);
        const std::uint32_t crc = rtl::GetU32LE(answer.data() + 9);
        EXPECT_EQ(answer.size(), 13u + 512);
        std::string record;
        EXPECT_EQ(RsaDecrypt(&priv, answer.substr(13), record), rsaOk);
        EXPECT_EQ(record.size(), kConnectionRecordSize);
        EXPECT_EQ(CalcCRC32(record.data(), static_cast<std::int64_t>(record.size()), 0xFFFFFFFF), crc);
        coder_.SetKeyData(record.data(), 8);
        connection_.SetCoder(&coder_);
        return record;
    }
    void Close() { socket_.Close(); }
    // For an office that is called: talks over an accepted connection.
    void Adopt(std::unique_ptr<TTcpSocket> accepted)
    {
        accepted_ = std::move(accepted);
        connection_.SetChannel(accepted_.get());
        connection_.SetCoder(nullptr);
    }
    TSecureModemConnection& Connection() { return connection_; }

    TRsaPublicKey pub{};
    TRsaPrivateKey priv{};

private:
    TClientSocket socket_;
    std::unique_ptr<TTcpSocket> accepted_;
    TSecureModemConnection connection_;
    TDESCoder coder_;
};

}  // namespace core::testing
