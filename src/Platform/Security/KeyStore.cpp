/*
 * Looks up and adds RSA keys as Secret Service items through libsecret. Both calls take the same
 * path: check the arguments, start one Bound, open a service object, then pass the bound's
 * cancellable to every blocking libsecret call, with errors turned into a status by statusFor.
 * KeyStoreAddLock stands apart: neither call takes it, so a caller who needs a look-up and the add
 * after it to be one step must hold it around both. The call bound is shared by all three.
 */
#include "Platform/Security/KeyStore.h"

#include <libsecret/secret.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace obrix::platform {

namespace {

// Atomic because setCallBound may run while other threads start calls.
std::atomic<std::int64_t> callBoundMs{10000};

const SecretSchema* keySchema() {
    // The schema name is matched in searches too, as the flags are SECRET_SCHEMA_NONE. Changing
    // it, or an attribute name here or in attributesFor, would leave stored keys unfound.
    static const SecretSchema schema = {
        "com.obrix.RSAKey",
        SECRET_SCHEMA_NONE,
        {
            {"ktype", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"kclass", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"apptag", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

const char* className(KeyClass keyClass) { return keyClass == KeyClass::Public ? "public" : "private"; }

// Without an address GIO would autolaunch a bus of its own, which outlives the call: no bus means no store.
bool sessionBusKnown() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    // With no address set and XDG_RUNTIME_DIR=/run/user/1000, this looks for /run/user/1000/bus,
    // and a plain file there does not count.
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    return stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The tag is passed on as a C string, so a tag "a", NUL, "b" would otherwise be cut to "a" and
// name another key. An empty tag passes.
bool validTag(const std::string& tag) {
    return tag.find('\0') == std::string::npos && g_utf8_validate(tag.data(), static_cast<gssize>(tag.size()), nullptr);
}

// Cancels the call's cancellable once the bound has passed, so a prompt or a stuck service never holds the caller.
class Bound {
public:
    Bound() : cancellable_(g_cancellable_new()) {
        const auto bound = std::chrono::milliseconds(callBoundMs.load());
        watcher_ = std::thread([this, bound] {
            std::unique_lock lock(mutex_);
            // False only when the time ran out with done_ still unset; the predicate also covers
            // spurious wake-ups and a call that ended before the wait began.
            if (!ended_.wait_for(lock, bound, [this] { return done_; })) g_cancellable_cancel(cancellable_);
        });
    }
    ~Bound() {
        {
            // Set under the mutex, or the watcher could miss the wake-up between its check and its
            // sleep, and the join would last the whole bound.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        // Joined before the unref, since the watcher may be cancelling at this moment.
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    GCancellable* cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;
};

// Anything from the bus or the service's reachability means the store cannot be used.
OSStatus statusFor(GError* error) {
    if (!error) return errSecInternalComponent;
    OSStatus status = errSecInternalComponent;
    if (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR ||
        (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED))
        status = errSecMissingEntitlement;
    else if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        status = errSecItemNotFound;
    g_error_free(error);
    return status;
}

GHashTable* attributesFor(const KeyQuery& query) {
    // The names are literals and not freed; the values are copies the table frees.
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(attributes, const_cast<char*>("ktype"), g_strdup("rsa"));
    g_hash_table_insert(attributes, const_cast<char*>("kclass"), g_strdup(className(query.keyClass)));
    g_hash_table_insert(attributes, const_cast<char*>("apptag"), g_strdup(query.applicationTag.c_str()));
    return attributes;
}

// Owns one reference and drops it at the end of the scope. Free must suit the type: SecretValue is
// no GObject, so it needs secret_value_unref.
template <typename T, void (*Free)(gpointer) = g_object_unref>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* raw) : p(raw) {}
    ~Ref() {
        if (p) Free(p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

struct Attributes {
    GHashTable* table;
    explicit Attributes(const KeyQuery& query) : table(attributesFor(query)) {}
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// A service object of its own for every call: a cached one would outlive a restart of the service.
OSStatus openService(const Bound& bound, SecretService** service) {
    if (!sessionBusKnown()) return errSecMissingEntitlement;
    GError* error = nullptr;
    *service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                        bound.cancellable(), &error);
    if (!*service) return statusFor(error);
    return errSecSuccess;
}

}  // namespace

// Counts for calls and locks started afterwards. Zero or less cancels a call almost at once.
void KeyStore::setCallBound(std::chrono::milliseconds bound) { callBoundMs = bound.count(); }

KeyStoreAddLock::KeyStoreAddLock() {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && *runtime ? runtime : g_get_user_runtime_dir();
    const std::string path = folder + "/obrix-keystore.lock";
    g_mkdir_with_parents(folder.c_str(), 0700);  // the fallback (the cache folder) may not be there yet
    // Each lock opens the file anew because flock belongs to the open file: two threads sharing
    // one descriptor would not exclude each other. Close-on-exec keeps a started program from
    // holding the lock on.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // A holder makes at most a look-up and an add, each given up at the call bound.
    const auto deadline =
        std::chrono::steady_clock::now() + 2 * std::chrono::milliseconds(callBoundMs.load()) + std::chrono::seconds(1);
    // Polled, as a blocking flock has no time limit. The pause doubles from 200 µs to 12.8 ms,
    // then stays at 20 ms; with the 10-second bound the deadline is 21 seconds away.
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            status_ = errSecSuccess;
            return;
        }
        if (errno == EINTR) continue;
        // Checked after an attempt, so a free lock is had even with no time left. Errors other
        // than a held lock end the wait at once.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

KeyStoreAddLock::~KeyStoreAddLock() {
    if (fd_ >= 0) close(fd_);  // closing the file lets the lock go
}

OSStatus KeyStore::copyMatching(const KeyQuery& query, std::shared_ptr<SecKey>* key) {
    if (!key) return errSecParam;
    key->reset();
    if (!validTag(query.applicationTag)) return errSecParam;
    // One bound covers opening and searching together, not each step.
    Bound bound;
    Ref<SecretService> service;
    if (OSStatus opened = openService(bound, &service.p); opened != errSecSuccess) return opened;

    Attributes attributes(query);
    GError* error = nullptr;
    // Without SECRET_SEARCH_UNLOCK a locked item comes back still locked, instead of raising a
    // prompt.
    GList* found = secret_service_search_sync(service.p, keySchema(), attributes.table, SECRET_SEARCH_LOAD_SECRETS,
                                              bound.cancellable(), &error);
    if (error) {
        g_list_free_full(found, g_object_unref);
        return statusFor(error);
    }
    if (!found) return errSecItemNotFound;
    // Of several matches (two writers at once) the first counts.
    SecretItem* item = SECRET_ITEM(found->data);
    OSStatus status = errSecSuccess;
    if (secret_item_get_locked(item)) {
        status = errSecMissingEntitlement;  // unlocking would ask the user
    } else if (SecretValue* value = secret_item_get_secret(item)) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        std::vector<std::uint8_t> data(bytes, bytes + length);
        secret_value_unref(value);
        *key = SecKey::createWithData(data, query.keyClass, nullptr);
        std::fill(data.begin(), data.end(), 0);
        if (!*key) status = errSecDecode;
    } else {
        status = errSecDecode;
    }
    // The list owns the item, so it goes only after the last use of it.
    g_list_free_full(found, g_object_unref);
    return status;
}

OSStatus KeyStore::add(const KeyQuery& query, const std::vector<std::uint8_t>& data, std::shared_ptr<SecKey>* key) {
    if (!key) return errSecParam;
    key->reset();
    if (!validTag(query.applicationTag)) return errSecParam;
    // Made before the store is touched, so data that is no key of this class is never stored.
    auto made = SecKey::createWithData(data, query.keyClass, nullptr);
    if (!made) return errSecParam;
    Bound bound;
    Ref<SecretService> service;
    if (OSStatus opened = openService(bound, &service.p); opened != errSecSuccess) return opened;

    GError* error = nullptr;
    // Making a default collection, or unlocking one, would ask the user.
    Ref<SecretCollection> collection(secret_collection_for_alias_sync(
        service.p, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, bound.cancellable(), &error));
    if (error) return statusFor(error);
    // No collection and no error means that no default one exists.
    if (!collection.p || secret_collection_get_locked(collection.p)) return errSecMissingEntitlement;

    Attributes attributes(query);
    // Only for people browsing the keyring; look-ups go by the attributes.
    const std::string label = std::string("RSA ") + className(query.keyClass) + " key " + query.applicationTag;
    Ref<SecretValue, secret_value_unref> value(secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                                                static_cast<gssize>(data.size()),
                                                                "application/octet-stream"));
    Ref<SecretItem> item(secret_item_create_sync(collection.p, keySchema(), attributes.table, label.c_str(),
                                                 value.p, SECRET_ITEM_CREATE_NONE, bound.cancellable(), &error));
    // Created without SECRET_ITEM_CREATE_REPLACE, so adding the same query twice does not
    // overwrite the first item. The caller's key is set only past this check and stays null on
    // failure.
    if (!item.p) return statusFor(error);
    *key = std::move(made);
    return errSecSuccess;
}

}  // namespace obrix::platform
