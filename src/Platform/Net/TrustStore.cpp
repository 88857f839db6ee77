#include "Platform/Net/TrustStore.h"

#include <ctime>
#include <mutex>

#include <sys/stat.h>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace obrix::platform {

namespace {

using Store = std::shared_ptr<X509_STORE>;

// The file and folder the HTTP library loads for a connection that names none.
struct SystemLocations {
    std::optional<std::string> file;
    std::optional<std::string> folder;
};

SystemLocations systemLocations() {
    SystemLocations locations;
    CURL* easy = curl_easy_init();
    if (!easy) return locations;
    char* value = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &value) == CURLE_OK && value) locations.file = value;
    value = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &value) == CURLE_OK && value) locations.folder = value;
    curl_easy_cleanup(easy);
    return locations;
}

// Which contents of a CA file a store was made from: its path, and the file's identity and last change.
struct FileVersion {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::time_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileVersion&) const = default;
};

std::optional<FileVersion> versionOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileVersion{path,           status.st_dev,         status.st_ino,
                       status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// Held while a shared store is searched: by a verification, or by copying the system store's certificates.
std::mutex& searching() {
    static auto* lock = new std::mutex;  // never destroyed, as the stores' cache
    return *lock;
}

Store newStore() {
    X509_STORE* store = X509_STORE_new();
    return store ? Store(store, X509_STORE_free) : nullptr;
}

// The folder is looked up certificate by certificate, when a chain needs one, as the library does itself.
bool addFolder(X509_STORE* store, const SystemLocations& locations) {
    return !locations.folder || X509_STORE_load_path(store, locations.folder->c_str()) == 1;
}

Store systemStore(const SystemLocations& locations) {
    Store store = newStore();
    bool read = store && addFolder(store.get(), locations) &&
                (!locations.file || X509_STORE_load_file(store.get(), locations.file->c_str()) == 1);
    ERR_clear_error();
    return read ? store : nullptr;
}

// The system store's certificates and revocation lists, shared with it rather than read again, and the file's.
Store storeWithCaFile(X509_STORE* system, const SystemLocations& locations, const std::string& caFile) {
    Store store = newStore();
    if (!store || !addFolder(store.get(), locations)) return nullptr;
    bool copied = true;
    {
        // Lookups in the folder may add to the system store while connections use it.
        std::lock_guard lock(searching());
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(system);
        for (int i = 0; copied && i < sk_X509_OBJECT_num(objects); ++i) {
            X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
            if (X509* certificate = X509_OBJECT_get0_X509(object))
                copied = X509_STORE_add_cert(store.get(), certificate) == 1;
            else if (X509_CRL* list = X509_OBJECT_get0_X509_CRL(object))
                copied = X509_STORE_add_crl(store.get(), list) == 1;
        }
    }
    bool read = copied && X509_STORE_load_file(store.get(), caFile.c_str()) == 1;
    ERR_clear_error();
    return read ? store : nullptr;
}

struct Cache {
    std::mutex mutex;
    std::optional<SystemLocations> locations;
    Store system;
    std::optional<FileVersion> caFileVersion;
    Store withCaFile;
};

}  // namespace

std::shared_ptr<X509_STORE> TrustStore::shared(const std::optional<std::string>& caFile) {
    // Never destroyed: a transfer may still be finishing while the process exits.
    static Cache* cache = new Cache;
    std::lock_guard lock(cache->mutex);
    if (!cache->locations) cache->locations = systemLocations();
    if (!cache->system) cache->system = systemStore(*cache->locations);
    if (!cache->system || !caFile) return cache->system;
    auto version = versionOf(*caFile);
    if (!version) return nullptr;
    if (!cache->withCaFile || cache->caFileVersion != version) {
        cache->withCaFile = storeWithCaFile(cache->system.get(), *cache->locations, *caFile);
        cache->caFileVersion = version;
    }
    return cache->withCaFile;
}

bool TrustStore::verify(X509_STORE_CTX* chain) {
    std::lock_guard lock(searching());
    return X509_verify_cert(chain) == 1;
}

}  // namespace obrix::platform
