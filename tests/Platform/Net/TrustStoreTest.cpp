// The process's trust store against the sandbox gateway's certificate authorities.
#include "Platform/Net/TrustStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "support/SandboxGateway.h"

namespace obrix::test {
namespace {

using platform::TrustStore;

// Whether the store trusts the authority of the PEM file: the authority's own certificate verifies against it.
bool trusts(X509_STORE* store, const std::string& pemFile) {
    std::FILE* file = std::fopen(pemFile.c_str(), "r");
    // A file that cannot be opened counts as not trusted.
    if (!file) return false;
    X509* authority = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    // The authority is itself the certificate to verify, and no intermediates are passed, so the
    // chain has to end in the store. The conditions run in order, so a null certificate or context
    // never reaches the calls that need it.
    bool verified = authority && context && X509_STORE_CTX_init(context, store, authority, nullptr) == 1 &&
                    X509_verify_cert(context) == 1;
    // Both functions accept null, so this one path frees whatever was made. The context refers to
    // the certificate and goes first.
    X509_STORE_CTX_free(context);
    X509_free(authority);
    return verified;
}

// Reads the file byte for byte; one that cannot be opened gives an empty string.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is written out before the next call reads the file.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A folder of the test's own for CA files, removed with it.
struct Folder {
    // mkdtemp fills in the X's of pattern in place and creates the folder, so pattern holds the
    // real name when it is returned. If that fails, the path is empty.
    std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "obrix-trust-XXXXXX").string();
        return std::filesystem::path(mkdtemp(pattern.data()) ? pattern : std::string());
    }();
    ~Folder() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

TEST(TrustStoreTest, OneStoreServesEveryConnectionWithTheSameTrust) {
    SandboxGateway gateway;
    const struct {
        const char* what;
        std::optional<std::string> caFile;
        bool trustsTheGateway;
    } rows[] = {{"the system store alone", std::nullopt, false}, {"with the gateway's CA file", gateway.caFile(), true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto store = TrustStore::shared(row.caFile);
        ASSERT_TRUE(store);
        // Compares pointers: asking again gives the same store object, not an equal one.
        EXPECT_EQ(TrustStore::shared(row.caFile), store) << "asked again";
        // Sized up front so that each thread has a slot of its own that does not move. The slots
        // are read only after the joins, which makes a lock unnecessary.
        std::vector<std::shared_ptr<X509_STORE>> seen(8);
        std::vector<std::thread> threads;
        for (auto& slot : seen) threads.emplace_back([&slot, &row] { slot = TrustStore::shared(row.caFile); });
        for (auto& thread : threads) thread.join();
        for (const auto& other : seen) EXPECT_EQ(other, store) << "asked from several threads at once";
        // The system store does not know the gateway's authority, so only the row that names its
        // CA file trusts it.
        EXPECT_EQ(trusts(store.get(), gateway.caFile()), row.trustsTheGateway);
    }
}

TEST(TrustStoreTest, ARewrittenCaFileGivesAStoreOfItsNewAuthority) {
    SandboxGateway first;
    // A second gateway brings another authority, so trust in one does not imply trust in the
    // other.
    SandboxGateway second;
    Folder folder;
    const std::string caFile = folder.file("ca.pem");
    write(caFile, contentsOf(first.caFile()));
    auto before = TrustStore::shared(caFile);
    ASSERT_TRUE(before);
    EXPECT_TRUE(trusts(before.get(), first.caFile()));
    EXPECT_FALSE(trusts(before.get(), second.caFile()));

    // The path stays the same and only the contents change, so a store remembered by path alone
    // would be the wrong answer below.
    write(caFile, contentsOf(second.caFile()));
    auto after = TrustStore::shared(caFile);
    ASSERT_TRUE(after);
    // before is still held, so the new store cannot have been given its address.
    EXPECT_NE(after, before);
    EXPECT_TRUE(trusts(after.get(), second.caFile()));
    EXPECT_FALSE(trusts(after.get(), first.caFile()));
    EXPECT_TRUE(trusts(before.get(), first.caFile())) << "a store handed out is never changed";
}

TEST(TrustStoreTest, ACaFileThatCannotBeReadGivesNoStoreUntilItCanBe) {
    SandboxGateway gateway;
    Folder folder;
    const struct {
        const char* what;
        const char* name;
        // Without contents the file is not created; with an empty string it exists and holds no
        // bytes.
        std::optional<std::string> contents;
    } rows[] = {
        {"a missing file", "missing.pem", std::nullopt},
        {"an empty file", "empty.pem", ""},
        {"a file without a certificate", "text.pem", "not a certificate\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string caFile = folder.file(row.name);
        if (row.contents) write(caFile, *row.contents);
        EXPECT_EQ(TrustStore::shared(caFile), nullptr);
        EXPECT_EQ(TrustStore::shared(caFile), nullptr) << "asked again";
        // Uses the path that has just failed twice, so a failure that was remembered would show
        // here as a null store.
        write(caFile, contentsOf(gateway.caFile()));
        auto store = TrustStore::shared(caFile);
        ASSERT_TRUE(store) << "once the file holds the authority";
        EXPECT_TRUE(trusts(store.get(), gateway.caFile()));
    }
}

}  // namespace
}  // namespace obrix::test
