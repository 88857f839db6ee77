#pragma once

// Keys, certificates and PKCS #12 files written by the openssl command-line tool, for checking our own
// conversions against an independent writer.

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <obrix/Security/RSA/QRFormatConvert.h>
#include <obrix/Util/Bytes.h>
#include <obrix/Util/HexText.h>

namespace obrix::test {

// A private folder under the temporary directory, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = std::string(g_get_tmp_dir()) + "/obrix-rsa-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!g_mkdtemp(buffer.data())) throw std::runtime_error("no temporary folder");
        path_ = buffer.data();
    }
    ~TempFolder() {
        std::string command = "rm -rf '" + path_ + "'";
        [[maybe_unused]] int ignored = std::system(command.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline Bytes readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command (the test's own fixed text and temporary paths); its standard output, or throws.
inline std::string runTool(const std::string& command) {
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gchar* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                  &out, &err, &status, &error);
    std::string output = out ? out : "";
    std::string errors = err ? err : "";
    g_free(out);
    g_free(err);
    if (error) g_error_free(error);
    if (!ran || !g_spawn_check_wait_status(status, nullptr))
        throw std::runtime_error("command failed: " + command + "\n" + errors);
    return output;
}

// The unsigned big-endian value of one "prim: INTEGER :HEX" line of asn1parse.
inline std::vector<Bytes> asn1Integers(const std::string& asn1parseOutput) {
    std::vector<Bytes> integers;
    std::istringstream lines(asn1parseOutput);
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find("INTEGER");
        if (at == std::string::npos) continue;
        auto colon = line.find(':', at);
        std::string hex = colon == std::string::npos ? "" : line.substr(colon + 1);
        while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\r')) hex.pop_back();
        if (hex.size() % 2) hex = "0" + hex;
        auto bytes = dataFromHexString(hex).value_or(Bytes{});
        std::size_t zeros = 0;
        while (zeros < bytes.size() && bytes[zeros] == 0) ++zeros;
        integers.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(zeros), bytes.end());
    }
    return integers;
}

// A PKCS #1 v1.5 block of type 1 (FF fill) or 2 (non-zero fill) holding data, k bytes, before the RSA step.
inline Bytes pkcs1Block(std::uint8_t type, const Bytes& data, std::size_t k) {
    Bytes block(k, type == 1 ? 0xff : 0x5a);
    block[0] = 0x00;
    block[1] = type;
    block[k - data.size() - 1] = 0x00;
    std::copy(data.begin(), data.end(), block.end() - static_cast<std::ptrdiff_t>(data.size()));
    return block;
}

// One RSA key pair in every form, as the tool writes it.
struct ToolKey {
    Bytes privatePEM;     // RSA PRIVATE KEY (PKCS #1)
    Bytes privateDER;     // PKCS #1 RSAPrivateKey
    Bytes privatePKCS8PEM;
    Bytes publicPEM;      // PUBLIC KEY (SubjectPublicKeyInfo)
    Bytes publicDER;      // SubjectPublicKeyInfo
    Bytes publicPKCS1;    // PKCS #1 RSAPublicKey
    Bytes certificateDER; // self-signed X.509
    std::vector<Bytes> components;  // n, e, d, p, q, dmp1, dmq1, iqmp
    std::size_t k = 0;
    std::string folder;
};

inline ToolKey makeToolKey(const TempFolder& temp, const std::string& name, unsigned bits) {
    ToolKey key;
    const std::string base = temp.file(name);
    const std::string bitsText = std::to_string(bits);
    runTool("openssl genrsa -traditional -out '" + base + ".pem' " + bitsText + " 2>/dev/null");
    runTool("openssl rsa -traditional -in '" + base + ".pem' -outform DER -out '" + base + ".der' 2>/dev/null");
    runTool("openssl pkey -in '" + base + ".pem' -out '" + base + "-pkcs8.pem'");
    runTool("openssl rsa -in '" + base + ".pem' -pubout -out '" + base + "-pub.pem' 2>/dev/null");
    runTool("openssl rsa -in '" + base + ".pem' -pubout -outform DER -out '" + base + "-pub.der' 2>/dev/null");
    runTool("openssl rsa -in '" + base + ".pem' -RSAPublicKey_out -outform DER -out '" + base +
            "-pkcs1.der' 2>/dev/null");
    runTool("openssl req -new -x509 -key '" + base + ".pem' -subj '/CN=obrix test' -days 2 -outform DER -out '" +
            base + "-cert.der' 2>/dev/null");
    runTool("openssl x509 -inform DER -in '" + base + "-cert.der' -out '" + base + "-cert.pem'");
    key.privatePEM = readFileBytes(base + ".pem");
    key.privateDER = readFileBytes(base + ".der");
    key.privatePKCS8PEM = readFileBytes(base + "-pkcs8.pem");
    key.publicPEM = readFileBytes(base + "-pub.pem");
    key.publicDER = readFileBytes(base + "-pub.der");
    key.publicPKCS1 = readFileBytes(base + "-pkcs1.der");
    key.certificateDER = readFileBytes(base + "-cert.der");
    auto integers = asn1Integers(runTool("openssl asn1parse -inform DER -in '" + base + ".der'"));
    if (integers.size() == 9) key.components.assign(integers.begin() + 1, integers.end());  // after the version
    key.k = bits / 8;
    key.folder = base;
    return key;
}

// The key's modulus with a public exponent that RSA must not use, in the toolkit's own key forms; the
// private key has a private exponent of 1, so that it too would hand its input back.
struct WeakKey {
    std::string exponentName;
    Bytes exponent;
    Bytes publicInfo;   // SubjectPublicKeyInfo DER
    Bytes publicPKCS1;  // PKCS #1 RSAPublicKey DER
    Bytes privateDER;   // PKCS #1 RSAPrivateKey DER
};

// The exponents 0, 1, 2 and none (empty bytes).
inline std::vector<WeakKey> weakKeysOf(const ToolKey& key) {
    const auto& c = key.components;
    const Bytes one{1};
    std::vector<WeakKey> keys;
    for (const auto& [name, e] : std::vector<std::pair<std::string, Bytes>>{{"0", {0}}, {"1", {1}}, {"2", {2}}, {"empty", {}}}) {
        auto info = QRFormatConvert::RSA_PUB_PKCS1FromModulus(c.at(0), e, true);
        auto pkcs1 = QRFormatConvert::RSA_PUB_PKCS1FromModulus(c.at(0), e, false);
        auto privateDER = QRFormatConvert::RSA_PRI_DERFromModulus(c.at(0), e, one, c.at(3), c.at(4), one, one, c.at(7));
        if (!info || !pkcs1 || !privateDER) throw std::runtime_error("no key of exponent " + name);
        keys.push_back({name, e, *info, *pkcs1, *privateDER});
    }
    return keys;
}

// A PKCS #12 file of the key and its certificate under this password, written by the tool.
inline Bytes makeToolPKCS12(const ToolKey& key, const std::string& password, const std::string& name,
                            const std::string& options = "") {
    const std::string out = key.folder + "-" + name + ".p12";
    const std::string passwordFile = key.folder + "-" + name + ".pass";
    writeFileBytes(passwordFile, bytesFromString(password));
    runTool("openssl pkcs12 -export -inkey '" + key.folder + ".pem' -in '" + key.folder +
            "-cert.pem' -passout 'file:" + passwordFile + "' -out '" + out + "' " + options);
    return readFileBytes(out);
}

// A suite with two 2048-bit key pairs written by the tool, made once per test program: key() and other().
class ToolKeySuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        temp_ = new TempFolder();
        key_ = new ToolKey(makeToolKey(*temp_, "key", 2048));
        other_ = new ToolKey(makeToolKey(*temp_, "other", 2048));
    }
    static void TearDownTestSuite() {
        delete key_;
        delete other_;
        delete temp_;
        key_ = other_ = nullptr;
        temp_ = nullptr;
    }
    static const ToolKey& key() { return *key_; }
    static const ToolKey& other() { return *other_; }
    static const TempFolder& temp() { return *temp_; }
    static std::size_t k() { return key_->k; }

private:
    static inline TempFolder* temp_ = nullptr;
    static inline ToolKey* key_ = nullptr;
    static inline ToolKey* other_ = nullptr;
};

}  // namespace obrix::test
