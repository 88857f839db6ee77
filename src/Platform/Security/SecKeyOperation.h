#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <obrix/Platform/Security/SecKey.h>
#include <obrix/Platform/Security/SecStatus.h>

namespace obrix::platform {

// One kind of PKCS #1 v1.5 operation with one key, set up with the library once for any number of blocks:
// a block-wise caller makes one for its whole buffer instead of one for every block. Each block has the
// contract of the SecKey operation of the same name. Lives no longer than its key; used by one thread.
class SecKeyOperation {
public:
    enum class Use { Encrypt, Decrypt, Sign, Verify };

    // The library's errors of all its blocks are dropped when the operation ends.
    SecKeyOperation(const SecKey& key, Use use) : key_(key), use_(use) { ERR_set_mark(); }
    ~SecKeyOperation() {
        context_.reset();
        ERR_pop_to_mark();
    }
    SecKeyOperation(const SecKeyOperation&) = delete;
    SecKeyOperation& operator=(const SecKeyOperation&) = delete;

    // Encrypt, Decrypt or Sign: one block into out; outLength is the capacity in and the count out.
    OSStatus run(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t* outLength);
    // Verify: whether signature is a type-1 block over data.
    OSStatus verify(const std::uint8_t* data, std::size_t dataLength, const std::uint8_t* signature,
                    std::size_t signatureLength);

private:
    // The context, made at the first block that passes its checks; nothing when the library refused it.
    EVP_PKEY_CTX* context();

    struct ContextFree {
        void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
    };

    const SecKey& key_;
    Use use_;
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context_;
    bool tried_ = false;
};

}  // namespace obrix::platform
