// Fuzz target for RSA blocks from outside: any bytes deciphered under the
// built-in public and private keys either give a payload no longer than
// the input or one of the documented result codes, and a payload the
// private key gave enciphers and deciphers back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/office/rsa.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static core::TRsaPublicKey pub;
    static core::TRsaPrivateKey priv;
    static const bool ready = (core::RsaInitDefaultPublicKey(pub), core::RsaInitDefaultPrivateKey(priv), true);
    (void)ready;
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const void* key : {static_cast<const void*>(&pub), static_cast<const void*>(&priv)}) {
        std::string out;
        const int result = core::RsaDecrypt(key, input, out);
        if (result < core::rsaOk || result > core::rsaBadLength || out.size() > input.size()) std::abort();
        if (result == core::rsaOk && key == &priv) {
            std::string sealed, back;
            if (core::RsaEncrypt(&pub, out, sealed) != core::rsaOk) std::abort();
            if (core::RsaDecrypt(&priv, sealed, back) != core::rsaOk || back != out) std::abort();
        }
    }
    return 0;
}
