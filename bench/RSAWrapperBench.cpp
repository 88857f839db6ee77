// The card data encryptor against a plain EVP encryption with a key made once, both with a 2048-bit key.
#include <benchmark/benchmark.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Security/RSA/RSAWrapper.h"

namespace {

// 31 bytes, well below the 245 that one block of a 2048-bit key can carry, so one RSA operation is
// enough.
const std::string cardData = "cardNo=4111111111111111,cvv=123";

// The same public key in two forms: the hexadecimal texts are derived from key, so the wrapper and
// the plain EVP rows encrypt under the same modulus and exponent.
struct GatewayKey {
    EVP_PKEY* key = nullptr;  // kept for the process
    std::string modulusHex;
    std::string exponentHex;
};

// Given a null pointer, EVP_PKEY_get_bn_param allocates the number, and BN_bn2hex allocates the
// text. Both are freed here after the text is copied. The digits come in whole bytes, so an
// exponent of 65537 reads 010001.
std::string hexParam(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) std::abort();
    char* hex = BN_bn2hex(bn);
    std::string text(hex);
    OPENSSL_free(hex);
    BN_free(bn);
    return text;
}

// Made on first use, which each benchmark does before its loop, so key generation is not timed.
const GatewayKey& gatewayKey() {
    static const GatewayKey made = [] {
        GatewayKey k;
        k.key = EVP_RSA_gen(2048);
        if (!k.key) std::abort();
        k.modulusHex = hexParam(k.key, OSSL_PKEY_PARAM_RSA_N);
        k.exponentHex = hexParam(k.key, OSSL_PKEY_PARAM_RSA_E);
        return k;
    }();
    return made;
}

using Encrypt = std::string (obrix::RSAWrapper::*)(const std::optional<std::string>&,
                                                   const std::optional<std::string>&,
                                                   const std::optional<std::string>&) const;

// Takes the wrapper's method as a member pointer, so both output forms share one loop. The length
// of the result is the test of success: any other length marks the run as failed.
void BM_Wrapper(benchmark::State& state, Encrypt encrypt, std::size_t expectedLength) {
    const auto& key = gatewayKey();
    obrix::RSAWrapper wrapper;
    for (auto _ : state) {
        // The arguments become optional strings on each call, so those copies are part of the
        // measured time.
        std::string result = (wrapper.*encrypt)(cardData, key.modulusHex, key.exponentHex);
        if (result.size() != expectedLength) state.SkipWithError("encryption failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK_CAPTURE(BM_Wrapper, Hex, &obrix::RSAWrapper::performRSAEncryptionForData, 515);
// 344 is the Base64 length of one 256-byte block: 86 groups of up to three bytes, four characters
// each.
BENCHMARK_CAPTURE(BM_Wrapper, Base64, &obrix::RSAWrapper::performRSAEncryptionForData_, 344);

// The size of out is passed as the room available, so it must be at least the modulus length. The
// buffer is overwritten by each call.
bool plainEncrypt(EVP_PKEY* key, std::vector<unsigned char>& out) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    std::size_t length = out.size();
    bool ok = ctx && EVP_PKEY_encrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
              EVP_PKEY_encrypt(ctx, out.data(), &length, reinterpret_cast<const unsigned char*>(cardData.data()),
                               cardData.size()) > 0;
    // Freeing a null context does nothing, so every failure can share this exit.
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

// The reference: one encryption context per call over a key that is already made (and already used).
void BM_PlainEVP_PreparedKey(benchmark::State& state) {
    EVP_PKEY* key = gatewayKey().key;
    std::vector<unsigned char> out(static_cast<std::size_t>(EVP_PKEY_get_size(key)));
    for (auto _ : state) {
        if (!plainEncrypt(key, out)) state.SkipWithError("encryption failed");
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainEVP_PreparedKey);

// What a key made anew from the two texts costs by hand: BN_hex2bn, EVP_PKEY_fromdata, one encryption.
void BM_PlainEVP_KeyFromTexts(benchmark::State& state) {
    const auto& texts = gatewayKey();
    // One block of a 2048-bit modulus: 2048 / 8 = 256 bytes.
    std::vector<unsigned char> out(256);
    for (auto _ : state) {
        BIGNUM* n = nullptr;
        BIGNUM* e = nullptr;
        BN_hex2bn(&n, texts.modulusHex.c_str());
        BN_hex2bn(&e, texts.exponentHex.c_str());
        OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
        // The builder keeps only a reference to the number until OSSL_PARAM_BLD_to_param copies
        // it, so n and e must live at least that long.
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n);
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e);
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY* key = nullptr;
        // The steps stop at the first failure, so no encryption is tried with a key that was not
        // made. The key is then still null, which EVP_PKEY_free accepts.
        if (EVP_PKEY_fromdata_init(ctx) <= 0 || EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0 ||
            !plainEncrypt(key, out))
            state.SkipWithError("encryption failed");
        // Everything is released inside the loop, so the cost of tearing the key down is counted
        // with that of building it.
        EVP_PKEY_free(key);
        EVP_PKEY_CTX_free(ctx);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(builder);
        BN_free(n);
        BN_free(e);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainEVP_KeyFromTexts);

}  // namespace

BENCHMARK_MAIN();
