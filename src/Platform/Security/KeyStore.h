#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Security/SecKey.h>
#include <obrix/Platform/Security/SecStatus.h>

namespace obrix::platform {

// What names a stored RSA key: its class and the application's tag. A public and a private key may share a tag.
struct KeyQuery {
    KeyClass keyClass = KeyClass::Public;
    std::string applicationTag;
};

// RSA keys kept in the desktop's Secret Service (the login keyring), encrypted in transit and at rest by it.
// No call waits for the user: a store that is locked, would ask for a password, has no default collection,
// is not on the session bus, or has no session bus at all gives errSecMissingEntitlement. A call that takes
// longer than the bound is given up with the same status. Calls block their thread while the store answers.
class KeyStore {
public:
    // The stored key: errSecSuccess, or errSecItemNotFound when no item matches.
    static OSStatus copyMatching(const KeyQuery& query, std::shared_ptr<SecKey>* key);
    // Stores PKCS #1 key data of the query's class under the query and gives the key made from it.
    // errSecParam for data that is not such a key, or a tag that is not UTF-8 text without NUL.
    static OSStatus add(const KeyQuery& query, const std::vector<std::uint8_t>& data, std::shared_ptr<SecKey>* key);

    // How long one call may take before it is given up (10 seconds unless set).
    static void setCallBound(std::chrono::milliseconds bound);
};

// While held, no other thread or process of this user adds to the key store through this class: a look-up
// and the add that follows it are one step. An exclusive flock on a file in the user's runtime folder.
// Waits at most as long as a holder's look-up and add may take; status() tells whether it is held
// (errSecSuccess) or was not had in that time or could not be made (errSecMissingEntitlement).
class KeyStoreAddLock {
public:
    KeyStoreAddLock();
    ~KeyStoreAddLock();
    KeyStoreAddLock(const KeyStoreAddLock&) = delete;
    KeyStoreAddLock& operator=(const KeyStoreAddLock&) = delete;

    OSStatus status() const { return status_; }

private:
    int fd_ = -1;
    OSStatus status_ = errSecMissingEntitlement;
};

}  // namespace obrix::platform
