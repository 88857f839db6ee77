// Keys in the desktop's key store: a real gnome-keyring in the private session that scripts/with-desktop-session
// makes around this program, unlocked with a test password. The keyring is started and stopped here.

#include <obrix/Security/RSA/QRSecCrypto.h>

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <latch>
#include <thread>

#include "Platform/Security/KeyStore.h"
#include "support/OpenSSLToolKeys.h"
#include "support/SystemLogCapture.h"
#include "support/TestTime.h"

namespace obrix {
namespace {

using Clock = std::chrono::steady_clock;

// The log line expected when the store cannot be used: service stopped, collection locked, no bus,
// or no answer in time. It is compared as a whole, so its spelling counts.
constexpr const char* kHint = "Please enable 'Keychain Sharing' in Project Capabilitys!!! status:-34018";
// Marks a process started by this program. Only its presence is tested, not its value.
constexpr const char* kChildEnv = "OBRIX_KEYSTORE_CHILD";
// Well below the call bound set in SetUp: a call that waited for a prompt would take the whole bound.
const auto kPrompt = test::scaled(std::chrono::seconds(5));
const auto kCallBound = test::scaled(std::chrono::seconds(30));

bool inChild() { return g_getenv(kChildEnv) != nullptr; }

// The keyring daemon of this test program, unlocked with the test password written to its standard input.
class Keyring {
public:
    // The same on each start, so a restarted daemon can open the collection that an earlier one
    // created.
    static constexpr const char* kPassword = "obrix keyring test password";

    // Returns once the service can be called; a test may call it again after stop().
    void start() {
        ASSERT_EQ(pid_, 0) << "keyring already running";
        const gchar* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
        gint input = -1;
        GError* error = nullptr;
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the daemon for stop() to collect with waitpid.
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                             GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                         G_SPAWN_STDOUT_TO_DEV_NULL),
                                             nullptr, nullptr, &pid_, &input, nullptr, nullptr, &error))
            << (error ? error->message : "");
        const std::string password = kPassword;
        ASSERT_EQ(write(input, password.data(), password.size()), static_cast<ssize_t>(password.size()));
        // The password is written without a line feed, so closing the pipe is what marks its end.
        close(input);
        // Ready once the Secret Service's name is owned on the bus.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!serviceOnBus()) {
            ASSERT_LT(Clock::now(), deadline) << "the keyring did not come up";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Does nothing when no daemon runs, so a test may stop the keyring itself and still go through
    // TearDown and the destructor.
    void stop() {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        g_spawn_close_pid(pid_);
        // Zero means "not running" and lets start() be called again.
        pid_ = 0;
        // The bus may still list the name for a moment after the process is gone. Without this
        // wait a following start() could take the old owner for the new daemon and return too
        // early.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (serviceOnBus() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    ~Keyring() { stop(); }

    // Asks the bus itself and not the service, because a call to the service's name could make the
    // bus start one. No bus, or no reply within two seconds, also counts as "not owned".
    static bool serviceOnBus() {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus) return false;
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", "org.freedesktop.secrets"),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                                      nullptr);
        g_object_unref(bus);
        if (!reply) return false;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

private:
    GPid pid_ = 0;
};

// Items of our schema under a tag, locked or not, counted straight from the service.
std::size_t itemsUnder(const std::string& tag) {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    // No reachable service gives 0, the same as no items.
    if (!service) return 0;
    // The table has no free functions: it borrows the characters of the tag, which outlives it.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("apptag"), const_cast<char*>(tag.c_str()));
    // With a null schema the match goes by the apptag attribute alone. SECRET_SEARCH_ALL asks for
    // more than the first match, and since no unlock flag is given, locked items are listed
    // without a prompt.
    GList* items = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    const std::size_t count = g_list_length(items);
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    // Drops libsecret's shared service object, so the next caller connects anew instead of reusing
    // one made for a keyring that has since been restarted.
    secret_service_disconnect();
    g_object_unref(service);
    return count;
}

// Runs one test of this program in a new process with extra environment (and without the variables named
// in unset); true when it passed.
bool runChild(const std::string& test, const std::vector<std::pair<std::string, std::string>>& set,
              const std::vector<std::string>& unset = {}) {
    // A copy of the environment, so the parent's own variables stay as they are. Names in unset
    // are removed last and win over the same name in set.
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, kChildEnv, "1", TRUE);
    for (const auto& [name, value] : set) env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    for (const auto& name : unset) env = g_environ_unsetenv(env, name.c_str());
    // The path of the running binary, which works whatever the current folder or argv[0] is.
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    const std::string filter = "--gtest_filter=" + test;
    const gchar* argv[] = {self, filter.c_str(), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                                  nullptr, &out, nullptr, &status, nullptr);
    const std::string output = out ? out : "";
    g_free(out);
    g_free(self);
    g_strfreev(env);
    // Exit status 0 is not enough: a filter that matches nothing, or a test that skips itself,
    // also exits with 0 but prints "0 tests" here. The text demands that one test really passed.
    const bool passed = ran && g_spawn_check_wait_status(status, nullptr) &&
                        output.find("[  PASSED  ] 1 test") != std::string::npos;
    // The failure is recorded here with the child's output, which is why callers may ignore the
    // result.
    if (!passed) ADD_FAILURE() << "child " << test << ":\n" << output;
    return passed;
}

// Gives each test a keyring daemon of its own. Stored items outlive the daemon, so the tests keep
// to separate tags; reusing one would make a test find another's key instead of storing its own.
class QRSecCryptoKeyStoreTest : public test::ToolKeySuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_getenv("OBRIX_PRIVATE_SESSION")) << "run through scripts/with-desktop-session";
        // Set anew for each test, because the test with the silent service lowers it for the whole
        // process.
        platform::KeyStore::setCallBound(kCallBound);
        // Keeps a child from starting a second keyring beside the one its parent runs.
        if (inChild()) GTEST_SKIP() << "the parent's keyring serves this process";
        keyring_.start();
        // From here on the log holds only what the test body causes.
        log_.clear();
    }
    void TearDown() override { keyring_.stop(); }


    Keyring keyring_;
    test::SystemLogCapture log_;
};

TEST_F(QRSecCryptoKeyStoreTest, TheFirstKeyStaysUnderItsTagAndClass) {
    auto first = QRSecCrypto::RSASecKeyCreatePublicWithPKCS1Data(key().publicPKCS1, std::string("com.shop.rsa"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->externalRepresentation(), key().publicPKCS1);
    EXPECT_EQ(itemsUnder("com.shop.rsa"), 1u);

    // Same tag and class, other data: the stored key, and nothing new stored.
    auto again = QRSecCrypto::RSASecKeyCreatePublicWithPKCS1Data(other().publicPKCS1, std::string("com.shop.rsa"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->externalRepresentation(), key().publicPKCS1);
    EXPECT_EQ(itemsUnder("com.shop.rsa"), 1u);

    // The other class under the same tag is a second item.
    auto privateKey = QRSecCrypto::RSASecKeyCreatePrivateWithDERData(key().privateDER, std::string("com.shop.rsa"));
    ASSERT_TRUE(privateKey);
    EXPECT_EQ(privateKey->externalRepresentation(), key().privateDER);
    EXPECT_EQ(itemsUnder("com.shop.rsa"), 2u);

    // Another tag is another item.
    auto otherTag = QRSecCrypto::RSASecKeyCreateWithData(other().publicPKCS1, std::string("com.shop.other"), true);
    ASSERT_TRUE(otherTag);
    EXPECT_EQ(otherTag->externalRepresentation(), other().publicPKCS1);

    // The two stored halves work together.
    const Bytes message = bytesFromString("a message longer than nothing");
    // "again" was asked for with the other key's data. The message comes back only because it
    // holds the stored key, which belongs to this private key.
    auto sealed = RSAEncryptDataWithPublicKey(message, again);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(RSADecryptDataWithPrivateKey(*sealed, privateKey), message);
    // Returning a stored key in place of the given one is not reported in the log.
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(QRSecCryptoKeyStoreTest, MissingArgumentsAndUnusableDataStoreNothing) {
    // A missing argument gives null silently, while data that is present but unusable also logs a
    // status line, as the table below expects.
    EXPECT_EQ(QRSecCrypto::RSASecKeyCreateWithData(std::nullopt, std::string("t"), true), nullptr);
    EXPECT_EQ(QRSecCrypto::RSASecKeyCreateWithData(key().publicPKCS1, std::nullopt, true), nullptr);
    EXPECT_TRUE(log_.lines().empty());
    // The last fixed row carries a good key, so only its tag can be the reason for the refusal:
    // the byte 0xff does not occur in UTF-8.
    struct Row {
        std::string shows;
        Bytes data;
        std::string tag;
        bool isPublic;
    } rows[] = {
        {"not a key", bytesFromString("not a key"), "com.shop.bad", true},
        {"a private key as public data", key().privateDER, "com.shop.bad", true},
        {"SubjectPublicKeyInfo is not PKCS #1", key().publicDER, "com.shop.bad", true},
        {"a tag that is not UTF-8", key().publicPKCS1, "com.shop.\xff", true},
    };
    std::vector<Row> table(std::begin(rows), std::end(rows));
    // Each weak key is tried as a public and as a private key, so both import paths have to refuse
    // it.
    for (const auto& weak : test::weakKeysOf(key())) {
        table.push_back({"public exponent " + weak.exponentName, weak.publicPKCS1, "com.shop.bad", true});
        table.push_back({"private key of public exponent " + weak.exponentName, weak.privateDER, "com.shop.bad", false});
    }
    for (const auto& row : table) {
        SCOPED_TRACE(row.shows);
        // Cleared per row, so that the comparison below proves exactly one line for each refusal.
        log_.clear();
        EXPECT_EQ(QRSecCrypto::RSASecKeyCreateWithData(row.data, row.tag, row.isPublic), nullptr);
        EXPECT_EQ(log_.lines(), std::vector<std::string>{"status:-50"});
    }
    EXPECT_EQ(itemsUnder("com.shop.bad"), 0u);
}

TEST_F(QRSecCryptoKeyStoreTest, AnItemSurvivesARestartAndANewProcess) {
    ASSERT_TRUE(QRSecCrypto::RSASecKeyCreatePrivateWithDERData(key().privateDER, std::string("com.shop.kept")));

    // Without the Secret Service: the hint, promptly, and nothing.
    keyring_.stop();
    // The call below must meet a bus without the service; a name still owned would test something
    // else.
    ASSERT_FALSE(Keyring::serviceOnBus());
    log_.clear();
    const auto began = Clock::now();
    // Offers a different key under the kept tag. Had this call stored it, the check after the
    // restart would find the wrong key.
    EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePrivateWithDERData(other().privateDER, std::string("com.shop.kept")), nullptr);
    EXPECT_LT(Clock::now() - began, kPrompt);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{kHint});

    keyring_.start();
    log_.clear();
    // Again the other key is offered, so getting the first one back proves that it was read from
    // the store and not built from the argument.
    auto kept = QRSecCrypto::RSASecKeyCreatePrivateWithDERData(other().privateDER, std::string("com.shop.kept"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->externalRepresentation(), key().privateDER);
    EXPECT_TRUE(log_.lines().empty());

    // The child runs while this test's keyring is still up, and gets the expected key as
    // hexadecimal text in its environment.
    runChild("QRSecCryptoKeyStoreInAnotherProcess.FindsTheKeptKey",
             {{"OBRIX_KEYSTORE_EXPECT", hexString(key().privateDER)}});
}

TEST_F(QRSecCryptoKeyStoreTest, ALockedCollectionGivesTheHintWithoutAPrompt) {
    // Has to be stored before the lock is set, so the first row finds an item it cannot read.
    ASSERT_TRUE(QRSecCrypto::RSASecKeyCreatePublicWithPKCS1Data(key().publicPKCS1, std::string("com.shop.locked")));
    // The collections must be loaded here, since secret_service_get_collections gives null for a
    // service object that has not loaded them.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    ASSERT_TRUE(service);
    GList* collections = secret_service_get_collections(service);
    ASSERT_TRUE(collections);
    // The result is the number of objects locked, so 0 would mean the rows below run against an
    // open collection.
    ASSERT_GT(secret_service_lock_sync(service, collections, nullptr, nullptr, nullptr), 0);
    g_list_free_full(collections, g_object_unref);
    secret_service_disconnect();
    g_object_unref(service);

    // Two ways to meet the lock: the first tag has an item whose secret cannot be read, the second
    // has none and would need a new item created.
    struct Row {
        const char* shows;
        std::string tag;
    } rows[] = {
        {"a stored item behind the lock", "com.shop.locked"},
        {"a new item for the locked collection", "com.shop.new"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        log_.clear();
        const auto began = Clock::now();
        EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePublicWithPKCS1Data(key().publicPKCS1, row.tag), nullptr);
        EXPECT_LT(Clock::now() - began, kPrompt);
        EXPECT_EQ(log_.lines(), std::vector<std::string>{kHint});
    }
}

TEST_F(QRSecCryptoKeyStoreTest, NoSessionBusGivesTheHintPromptly) {
    // Removing the bus address is not enough: GLib also looks for a socket named bus in the
    // runtime folder, and with DISPLAY set it could try to launch a bus. An empty folder and no
    // DISPLAY close both ways.
    test::TempFolder emptyRuntime;
    runChild("QRSecCryptoKeyStoreInAnotherProcess.NoSessionBus", {{"XDG_RUNTIME_DIR", emptyRuntime.path()}},
             {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"});
}

// Without a runtime folder the add lock lives in the cache folder, made when it is not there yet.
TEST_F(QRSecCryptoKeyStoreTest, AddsWithoutARuntimeFolder) {
    test::TempFolder temp;
    // Neither "cache" nor "not yet" exists, so two levels have to be made, one of them with a
    // space in its name.
    const std::string cache = temp.file("cache/not yet");
    runChild("QRSecCryptoKeyStoreInAnotherProcess.AddsWithoutARuntimeFolder",
             {{"XDG_CACHE_HOME", cache}, {"OBRIX_KEYSTORE_DATA", hexString(key().publicPKCS1)}}, {"XDG_RUNTIME_DIR"});
    // The lock file is still there after the child has ended, which shows where the lock was
    // placed.
    EXPECT_TRUE(g_file_test((cache + "/obrix-keystore.lock").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(itemsUnder("com.shop.noruntime"), 1u);
}

// A service that takes the Secret Service's name and never answers: the call is given up at its bound.
TEST_F(QRSecCryptoKeyStoreTest, AServiceThatNeverAnswersIsGivenUpAtTheBound) {
    // The real daemon has to give up the name before the child can own it.
    keyring_.stop();
    // Started by hand and not through runChild, which waits for the child to end; this one stops
    // itself and stays until it is killed.
    gchar** env = g_environ_setenv(g_get_environ(), kChildEnv, "1", TRUE);
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    const gchar* argv[] = {self, "--gtest_filter=QRSecCryptoKeyStoreInAnotherProcess.HoldsTheNameAndStops", nullptr};
    GPid child = 0;
    gint output = -1;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                         nullptr, &child, nullptr, &output, nullptr, nullptr));
    g_free(self);
    g_strfreev(env);
    // Cleans up on each way out of the test, including the return of a failed ASSERT. It needs
    // SIGKILL, because a stopped process would leave SIGTERM pending and waitpid would hang.
    struct Reap {
        GPid pid;
        gint fd;
        ~Reap() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            g_spawn_close_pid(pid);
            close(fd);
        }
    } reap{child, output};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!Keyring::serviceOnBus()) {
        ASSERT_LT(Clock::now(), deadline) << "the silent service did not take the name";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // One second keeps the test short and still gives a wait that can be measured. SetUp restores
    // the usual bound for the next test.
    platform::KeyStore::setCallBound(std::chrono::seconds(1));
    const auto began = Clock::now();
    EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePublicWithPKCS1Data(key().publicPKCS1, std::string("com.shop.silent")),
              nullptr);
    const auto took = Clock::now() - began;
    EXPECT_GE(took, std::chrono::milliseconds(900));  // it did ask the silent service, and waited the bound
    EXPECT_LT(took, kPrompt);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{kHint});
}

// Two callers adding under one tag and key class at the same moment, each with its own key: one item is
// stored and both hold its key, so what one encrypts the other decrypts.
TEST_F(QRSecCryptoKeyStoreTest, TwoThreadsAddingUnderOneTagHoldTheOneStoredKey) {
    // The outcome depends on timing, so the race is run several times, each under a new tag so
    // that both callers start with nothing stored.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string tag = "com.shop.threads." + std::to_string(round);
        std::shared_ptr<SecKey> held[2];
        // Holds each thread until both have arrived, so that thread start-up time does not put the
        // two calls one after the other.
        std::latch ready(2);
        auto add = [&](int caller) {
            ready.arrive_and_wait();
            // The callers bring different keys. Equal results therefore mean that one of them gave
            // up its own key for the stored one.
            held[caller] = QRSecCrypto::RSASecKeyCreatePrivateWithDERData(
                caller ? other().privateDER : key().privateDER, tag);
        };
        std::thread first(add, 0);
        std::thread second(add, 1);
        first.join();
        second.join();
        ASSERT_TRUE(held[0] && held[1]);
        // Either caller may win, so only equality is checked, not which key it is.
        EXPECT_EQ(held[0]->externalRepresentation(), held[1]->externalRepresentation());
        EXPECT_EQ(itemsUnder(tag), 1u);
    }
    EXPECT_TRUE(log_.lines().empty());
}

// A child that adds under a tag when told to, and prints the key it holds.
class AddingChild {
public:
    // Starts the child at once. The talk then has a fixed order: the child prints "ready",
    // waitReady() sees it, go() sends one byte, the child adds its key and prints "held:" with the
    // key in hexadecimal, and heldKey() reads that.
    AddingChild(const std::string& tag, const Bytes& data) {
        gchar** env = g_get_environ();
        env = g_environ_setenv(env, kChildEnv, "1", TRUE);
        env = g_environ_setenv(env, "OBRIX_KEYSTORE_TAG", tag.c_str(), TRUE);
        env = g_environ_setenv(env, "OBRIX_KEYSTORE_DATA", hexString(data).c_str(), TRUE);
        gchar* self = g_file_read_link("/proc/self/exe", nullptr);
        const gchar* argv[] = {self, "--gtest_filter=QRSecCryptoKeyStoreInAnotherProcess.AddsWhenTold", nullptr};
        // When the spawn fails, started_ stays false, so waitReady() returns false and the
        // destructor has nothing to release.
        started_ = g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), env,
                                            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                                            nullptr, nullptr, &pid_, &in_, &out_, nullptr, nullptr);
        g_free(self);
        g_strfreev(env);
    }
    // The order matters. Closing the input first ends a child that still waits for the word, since
    // its read then returns 0. Its output is drained next, so it cannot block on a full pipe, and
    // only then is waitpid sure to return.
    ~AddingChild() {
        if (!started_) return;
        if (in_ >= 0) close(in_);
        readToEnd();
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
    }
    // A copy would close the same descriptors and wait for the same process a second time.
    AddingChild(const AddingChild&) = delete;
    AddingChild& operator=(const AddingChild&) = delete;

    // Waits until the child has its key data and waits for the word.
    bool waitReady() { return started_ && readUntil("ready\n"); }
    // To be called once, after waitReady(). Setting in_ to -1 keeps the destructor from closing
    // the descriptor again. The write's result is not needed: a child that got no byte prints no
    // key, and the test fails on the empty heldKey().
    void go() {
        [[maybe_unused]] ssize_t written = write(in_, "g", 1);
        close(in_);
        in_ = -1;
    }
    // The key the child ended with, as hexadecimal text; empty when it printed none.
    std::string heldKey() {
        // Reads until the child closes its output, so this waits for the child to finish. A second
        // call finds out_ at -1 and works from the text already collected.
        readToEnd();
        const auto at = output_.find("held:");
        if (at == std::string::npos) return "";
        // Cuts from behind the five characters of "held:" up to the line feed. For "held:30ab\n"
        // at position 0 the line feed is at 9, and 9 - 0 - 5 = 4 characters remain.
        return output_.substr(at + 5, output_.find('\n', at) - at - 5);
    }
    const std::string& output() const { return output_; }

private:
    // False means end of output or a read error; callers treat both as the end.
    bool readOnce() {
        char buffer[4096];
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // Searches the whole text collected so far, because a marker can arrive split over two reads.
    // Anything read beyond it stays in output_ for heldKey().
    bool readUntil(const std::string& marker) {
        while (output_.find(marker) == std::string::npos)
            if (!readOnce()) return false;
        return true;
    }
    // Closes the descriptor after the last read and sets it to -1, so a later call returns at
    // once.
    void readToEnd() {
        if (out_ < 0) return;
        while (readOnce()) {
        }
        close(out_);
        out_ = -1;
    }

    bool started_ = false;
    GPid pid_ = 0;
    gint in_ = -1;
    gint out_ = -1;
    std::string output_;
};

TEST_F(QRSecCryptoKeyStoreTest, TwoProcessesAddingUnderOneTagHoldTheOneStoredKey) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string tag = "com.shop.processes." + std::to_string(round);
        // As with the threads, the two bring different keys. Here nothing inside one process, such
        // as a mutex, could keep the adds apart.
        AddingChild first(tag, key().publicPKCS1);
        AddingChild second(tag, other().publicPKCS1);
        // Both children must be waiting before either gets the word; otherwise the slower start of
        // one would let the other finish first and there would be no race.
        ASSERT_TRUE(first.waitReady()) << first.output();
        ASSERT_TRUE(second.waitReady()) << second.output();
        first.go();
        second.go();
        const std::string one = first.heldKey();
        const std::string two = second.heldKey();
        ASSERT_FALSE(one.empty()) << first.output();
        ASSERT_FALSE(two.empty()) << second.output();
        EXPECT_EQ(one, two);
        EXPECT_EQ(itemsUnder(tag), 1u);
    }
}

// Run only as the child of the tests above.
class QRSecCryptoKeyStoreInAnotherProcess : public ::testing::Test {
protected:
    // In an ordinary run of the whole program these tests skip themselves. No keyring is started
    // here: the child uses its parent's session, or finds none when that is the point of the test.
    void SetUp() override {
        if (!inChild()) GTEST_SKIP() << "started by QRSecCryptoKeyStoreTest";
    }
    test::SystemLogCapture log_;
};

TEST_F(QRSecCryptoKeyStoreInAnotherProcess, FindsTheKeptKey) {
    // An unset variable becomes the empty string, since building a std::string from null is not
    // allowed; the next line then fails the test.
    const auto expected = dataFromHexString(std::string(g_getenv("OBRIX_KEYSTORE_EXPECT") ?: ""));
    ASSERT_TRUE(expected && !expected->empty());
    // The data is no key at all, so this succeeds only if the stored item is looked up before the
    // data is judged. With nothing stored, such data is refused.
    auto kept = QRSecCrypto::RSASecKeyCreatePrivateWithDERData(bytesFromString("ignored"), std::string("com.shop.kept"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->externalRepresentation(), expected);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(QRSecCryptoKeyStoreInAnotherProcess, AddsWhenTold) {
    const std::string tag = g_getenv("OBRIX_KEYSTORE_TAG") ?: "";
    const auto data = dataFromHexString(std::string(g_getenv("OBRIX_KEYSTORE_DATA") ?: ""));
    ASSERT_TRUE(!tag.empty() && data);
    std::printf("ready\n");
    // Standard output is a pipe here and so is buffered in blocks. Without the flush the parent
    // would wait for "ready" while the child waits for the parent.
    std::fflush(stdout);
    char word = 0;
    // When the parent closes the pipe without sending a byte, read returns 0 and the test ends
    // here, which lets the parent collect the child.
    ASSERT_EQ(read(STDIN_FILENO, &word, 1), 1);
    auto held = QRSecCrypto::RSASecKeyCreatePublicWithPKCS1Data(*data, tag);
    ASSERT_TRUE(held);
    // One line, ended by a line feed, as heldKey() cuts it. A key without an external form prints
    // nothing after the colon and is taken as no key.
    std::printf("held:%s\n", hexString(held->externalRepresentation().value_or(Bytes{})).c_str());
    std::fflush(stdout);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(QRSecCryptoKeyStoreInAnotherProcess, AddsWithoutARuntimeFolder) {
    // Proves that the parent really removed the variable; with it set, the cache folder would not
    // be put to the test.
    ASSERT_FALSE(g_getenv("XDG_RUNTIME_DIR"));
    const auto data = dataFromHexString(std::string(g_getenv("OBRIX_KEYSTORE_DATA") ?: ""));
    ASSERT_TRUE(data);
    auto added = QRSecCrypto::RSASecKeyCreatePublicWithPKCS1Data(*data, std::string("com.shop.noruntime"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->externalRepresentation(), data);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(QRSecCryptoKeyStoreInAnotherProcess, HoldsTheNameAndStops) {
    // The connection is kept open on purpose, because the bus takes a name back when its owner
    // disconnects.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.secrets", 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_TRUE(reply);
    g_variant_unref(reply);
    // The whole process has to stop: GDBus serves the connection from a thread of its own, which
    // would answer calls to unknown objects with an error instead of silence.
    raise(SIGSTOP);  // holds the name and reads nothing until the parent ends it
}

TEST_F(QRSecCryptoKeyStoreInAnotherProcess, NoSessionBus) {
    ASSERT_FALSE(g_getenv("DBUS_SESSION_BUS_ADDRESS"));
    test::TempFolder temp;
    // This fixture does not derive from ToolKeySuite, so the child makes its own key. That happens
    // before the clock starts and does not count against kPrompt.
    auto made = test::makeToolKey(temp, "child", 1024);
    const auto began = Clock::now();
    // The key is a usable one, so a null result comes from the missing bus and not from refused
    // data, as the hint in the log confirms.
    EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePublicWithPKCS1Data(made.publicPKCS1, std::string("com.shop.nobus")), nullptr);
    EXPECT_LT(Clock::now() - began, kPrompt);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{kHint});
}

}  // namespace
}  // namespace obrix
