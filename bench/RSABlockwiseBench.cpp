// Block-wise RSA (PKCS #1 v1.5, PEM keys) of a buffer, in process through the benchmark harness, or once
// over files for the side-by-side script against the openssl tool:
//   obrix_RSABlockwiseBench --encrypt PUBLIC.pem IN OUT
//   obrix_RSABlockwiseBench --decrypt PRIVATE.pem IN OUT
// In process the key and data come from OBRIX_BENCH_DIR (public.pem, private.pem, data-1024, data-65536,
// as the script writes them), or a key made at start-up and counting bytes when it is not set.
#include <benchmark/benchmark.h>

#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <obrix/Security/RSA/OpenSSLRSA.h>
#include <obrix/Util/Bytes.h>

namespace {

using obrix::Bytes;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int once(bool encrypt, const std::string& keyPath, const std::string& in, const std::string& out) {
    const Bytes key = readFile(keyPath);
    const Bytes data = readFile(in);
    auto result = encrypt ? obrix::OpenSSL_RSA_EncryptDataWithPEM(data, key, true)
                          : obrix::OpenSSL_RSA_DecryptDataWithPEM(data, key, false);
    if (!result || !writeFile(out, *result)) return 1;
    return 0;
}

struct Material {
    Bytes publicPEM;
    Bytes privatePEM;
};

Bytes pemOf(EVP_PKEY* key, bool isPublic) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (isPublic) PEM_write_bio_PUBKEY(bio.get(), key);
    else PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return Bytes(data, data + length);
}

const Material& material() {
    static const Material made = [] {
        Material m;
        if (const char* dir = std::getenv("OBRIX_BENCH_DIR")) {
            m.publicPEM = readFile(std::string(dir) + "/public.pem");
            m.privatePEM = readFile(std::string(dir) + "/private.pem");
        } else {
            EVP_PKEY* key = EVP_RSA_gen(2048);
            if (!key) std::abort();
            m.publicPEM = pemOf(key, true);
            m.privatePEM = pemOf(key, false);
            EVP_PKEY_free(key);
        }
        return m;
    }();
    return made;
}

Bytes dataOf(std::size_t size) {
    if (const char* dir = std::getenv("OBRIX_BENCH_DIR")) return readFile(std::string(dir) + "/data-" + std::to_string(size));
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return bytes;
}

// The whole operation as a caller makes it: the key read from PEM, every block, the output buffer.
void BM_EncryptWithPEM(benchmark::State& state) {
    const Bytes data = dataOf(static_cast<std::size_t>(state.range(0)));
    const Bytes& key = material().publicPEM;
    for (auto _ : state) {
        auto out = obrix::OpenSSL_RSA_EncryptDataWithPEM(data, key, true);
        if (!out) state.SkipWithError("encryption failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EncryptWithPEM)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_DecryptWithPEM(benchmark::State& state) {
    const Bytes data = dataOf(static_cast<std::size_t>(state.range(0)));
    const Bytes sealed = *obrix::OpenSSL_RSA_EncryptDataWithPEM(data, material().publicPEM, true);
    const Bytes& key = material().privatePEM;
    for (auto _ : state) {
        auto out = obrix::OpenSSL_RSA_DecryptDataWithPEM(sealed, key, false);
        if (!out || *out != data) state.SkipWithError("decryption failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecryptWithPEM)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && (std::strcmp(argv[1], "--encrypt") == 0 || std::strcmp(argv[1], "--decrypt") == 0))
        return once(std::strcmp(argv[1], "--encrypt") == 0, argv[2], argv[3], argv[4]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
