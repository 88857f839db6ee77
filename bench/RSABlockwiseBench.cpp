// Block-wise RSA (PKCS #1 v1.5, PEM keys) of a buffer, in process through the benchmark harness, or once
// over files for the side-by-side script against the openssl tool:
//   obrix_RSABlockwiseBench --encrypt PUBLIC.pem IN OUT
//   obrix_RSABlockwiseBench --decrypt PRIVATE.pem IN OUT
// In process the key and data come from OBRIX_BENCH_DIR (public.pem, private.pem, data-1024, data-65536,
// as the script writes them), or a key made at start-up and counting bytes when it is not set.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <obrix/Security/RSA/OpenSSLRSA.h>
#include <obrix/Security/RSA/QRSecCrypto.h>
#include <obrix/Util/Bytes.h>

namespace {

using obrix::Bytes;

// Ends the process with status 2 when the file cannot be opened, so callers use the bytes without
// a check. An empty file is no error and gives an empty buffer.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    // Stream buffer iterators read raw characters, so blanks and line breaks inside ciphertext
    // survive, which formatted reading would skip.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed open leaves the stream in a failed state and the write then does nothing, so the one
// test at the end covers both.
bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Gives the exit status of the file mode: 0 when the output was written, 1 when the RSA call gave
// nothing or the write failed. An unreadable input ends in readFile with 2 instead. The last
// argument goes with the key's half: true with a public PEM, false with a private one.
int once(bool encrypt, const std::string& keyPath, const std::string& in, const std::string& out) {
    const Bytes key = readFile(keyPath);
    const Bytes data = readFile(in);
    auto result = encrypt ? obrix::OpenSSL_RSA_EncryptDataWithPEM(data, key, true)
                          : obrix::OpenSSL_RSA_DecryptDataWithPEM(data, key, false);
    // The result is tested first, so a failed operation leaves an existing output file untouched.
    if (!result || !writeFile(out, *result)) return 1;
    return 0;
}

// Two halves of one pair. The decryption benchmarks seal with the public text and open with the
// private one, so files supplied from outside must match each other.
struct Material {
    Bytes publicPEM;
    Bytes privatePEM;
};

// Writes the key through a memory BIO. The private half goes out in the traditional RSA form with
// no cipher, so no encryption header lines stand between the armour and the Base64, which derOfPEM
// relies on.
Bytes pemOf(EVP_PKEY* key, bool isPublic) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (isPublic) PEM_write_bio_PUBKEY(bio.get(), key);
    else PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // The pointer leads into the BIO's own buffer, so the bytes are copied out before the BIO is
    // freed on return.
    return Bytes(data, data + length);
}

// The pair is loaded or generated on the first call and then shared. Benchmarks call this before
// their timed loop, so neither file reading nor key generation is measured.
const Material& material() {
    static const Material made = [] {
        Material m;
        // Once the variable is set both files must be there: readFile exits on a missing one, and
        // there is no falling back to a generated key.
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

// A file taken from the directory must really hold size bytes, because throughput is computed from
// the benchmark's argument and not from the buffer.
Bytes dataOf(std::size_t size) {
    if (const char* dir = std::getenv("OBRIX_BENCH_DIR")) return readFile(std::string(dir) + "/data-" + std::to_string(size));
    Bytes bytes(size);
    // The cast keeps the low eight bits, giving 7, 138, 13 and so on. As 131 is odd, each run of
    // 256 bytes holds every byte value once.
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
    // Sealed once ahead of the loop, so only decryption is timed.
    const Bytes sealed = *obrix::OpenSSL_RSA_EncryptDataWithPEM(data, material().publicPEM, true);
    const Bytes& key = material().privatePEM;
    for (auto _ : state) {
        auto out = obrix::OpenSSL_RSA_DecryptDataWithPEM(sealed, key, false);
        // The comparison with the plaintext is inside the timed loop. BM_FloorDecrypt compares
        // too, which keeps the two rows alike.
        if (!out || *out != data) state.SkipWithError("decryption failed");
        benchmark::DoNotOptimize(out);
    }
    // Counts plaintext bytes, although the input is longer: with a 2048-bit key 1024 bytes are
    // sealed into five blocks, 1280 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecryptWithPEM)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond);

// The PEM text's DER, armour cut off and Base64 decoded.
Bytes derOfPEM(const Bytes& pem) {
    const std::string text(pem.begin(), pem.end());
    // The body begins after the line break that ends the BEGIN line, so the label there does not
    // matter and both public and private texts can be read.
    const auto begin = text.find('\n', text.find("-----BEGIN ")) + 1;
    const auto end = text.find("-----END ");
    std::string body;
    // Line breaks of either style are dropped, so that the length is a multiple of four for the
    // size below and any padding signs stand at the very end.
    for (std::size_t i = begin; i < end; ++i)
        if (text[i] != '\n' && text[i] != '\r') body.push_back(text[i]);
    // Four characters give three bytes. EVP_DecodeBlock writes whole groups and counts padding as
    // zero bytes, so the buffer must have room for them.
    Bytes der(body.size() / 4 * 3);
    const int length = EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(body.data()),
                                       static_cast<int>(body.size()));
    // Malformed Base64 gives an empty result, from which keyOf makes a null key.
    if (length < 0) return {};
    // Takes the padding bytes off again: eight characters ending in two equals signs decode to six
    // bytes, fill is 2, and four bytes remain.
    std::size_t fill = 0;
    while (fill < body.size() && body[body.size() - 1 - fill] == '=') ++fill;
    der.resize(static_cast<std::size_t>(length) - fill);
    return der;
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// The floor: the same work by hand with the crypto library, the key read once beforehand (so that no key
// reading at all is in it): one context per call, every chunk of k - 11 bytes (encryption) or block of k
// bytes (decryption) through it into one output buffer.
bool byHand(const Bytes& data, EVP_PKEY* key, bool encrypt, Bytes* out) {
    // The modulus length in bytes, 256 for a 2048-bit key, which is also the length of each
    // ciphertext block.
    const auto k = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    Context context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), EVP_PKEY_CTX_free);
    if (!context || (encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0)
        return false;
    // PKCS #1 v1.5 encryption padding takes at least 11 bytes of a block, so a 256-byte block
    // carries at most 245 bytes of data.
    const std::size_t step = encrypt ? k - 11 : k;
    // Rounds the number of blocks up and gives each k bytes. Encrypting 1024 bytes: (1024 + 244) /
    // 245 = 5 blocks, 1280 bytes. Decryption reserves the same and is trimmed at the end. Empty
    // data makes no blocks and succeeds with an empty output.
    out->assign((data.size() + step - 1) / step * k, 0);
    std::size_t at = 0;
    for (std::size_t offset = 0; offset < data.size(); offset += step) {
        // On entry this is the room offered, on return the bytes produced, so it has to be set
        // again for every block.
        std::size_t written = k;
        const std::size_t length = std::min(step, data.size() - offset);
        const int done = encrypt ? EVP_PKEY_encrypt(context.get(), out->data() + at, &written, data.data() + offset, length)
                                 : EVP_PKEY_decrypt(context.get(), out->data() + at, &written, data.data() + offset, length);
        if (done <= 0) return false;
        // Moves by what was really written. Opening the five blocks of 1024 bytes takes it to 245,
        // 490, 735, 980 and 1024, so the pieces join without gaps.
        at += written;
    }
    out->resize(at);
    return true;
}

// Returns a null key when the DER does not parse; the floor benchmarks test for that before they
// use it.
Key keyOf(const Bytes& pem, bool isPublic) {
    const Bytes der = derOfPEM(pem);
    // The d2i functions move the pointer they are given past what they read, hence a separate
    // variable.
    const unsigned char* p = der.data();
    return Key(isPublic ? d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()))
                        : d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())),
               EVP_PKEY_free);
}

// A platform key made once, as a caller holds one: block-wise encryption of the buffer.
void BM_PlatformKeyEncrypt(benchmark::State& state) {
    const Bytes data = dataOf(static_cast<std::size_t>(state.range(0)));
    // release() ends the unique_ptr's ownership, so the key is not freed when this statement ends.
    const auto key = obrix::platform::SecKey::adopt(keyOf(material().publicPEM, true).release(),
                                                    obrix::platform::KeyClass::Public);
    for (auto _ : state) {
        auto out = obrix::RSAEncryptDataWithPublicKey(data, key);
        if (!out) state.SkipWithError("encryption failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlatformKeyEncrypt)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_FloorEncrypt(benchmark::State& state) {
    const Bytes data = dataOf(static_cast<std::size_t>(state.range(0)));
    const Key key = keyOf(material().publicPEM, true);
    for (auto _ : state) {
        // A new buffer per iteration, so that its allocation is part of the measured work.
        Bytes out;
        if (!key || !byHand(data, key.get(), true, &out)) state.SkipWithError("encryption failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FloorEncrypt)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_FloorDecrypt(benchmark::State& state) {
    const Bytes data = dataOf(static_cast<std::size_t>(state.range(0)));
    // Sealed by the library call and opened by byHand, so the comparison below also shows that
    // both use the same layout of consecutive k-byte blocks.
    const Bytes sealed = *obrix::OpenSSL_RSA_EncryptDataWithPEM(data, material().publicPEM, true);
    const Key key = keyOf(material().privatePEM, false);
    for (auto _ : state) {
        Bytes out;
        if (!key || !byHand(sealed, key.get(), false, &out) || out != data) state.SkipWithError("decryption failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FloorDecrypt)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Five arguments are the program name, the mode, the key, the input and the output. Anything
    // else goes to the benchmark harness.
    if (argc == 5 && (std::strcmp(argv[1], "--encrypt") == 0 || std::strcmp(argv[1], "--decrypt") == 0))
        return once(std::strcmp(argv[1], "--encrypt") == 0, argv[2], argv[3], argv[4]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
