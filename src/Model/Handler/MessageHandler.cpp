/*
 * Turns the gateway's JSON answers and a wallet's return code into response objects or errors,
 * handed to a callback. The body parsers share one path: readBody yields the top-level value,
 * member and text walk down it, and an UnreadableAnswer thrown on the way is caught in the parser
 * and becomes an error from the code tables. Each parser calls back at a single point after its
 * try block, so an exception from the callback is not mistaken for a bad answer. Nothing is stored
 * between calls.
 */
#include "Model/Handler/MessageHandler.h"

#include <array>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Util/Logger.h>

#include "Platform/Foundation/JSONSerialization.h"

namespace obrix {

namespace {

using Json = nlohmann::json;

// Raised while reading an answer whose shape is not the one a member read or a text test needs.
class UnreadableAnswer : public std::runtime_error {
public:
    // Being a std::exception, it lands in the same catch as whatever the JSON library throws.
    UnreadableAnswer() : std::runtime_error("unreadable answer") {}
};

// The top-level value of a body, or nothing for a reader error: absent, empty, not JSON, or a bare fragment.
std::optional<Json> readBody(const std::optional<Bytes>& body) {
    if (!body || body->empty()) return std::nullopt;
    auto root = platform::JSONSerialization::JSONObjectWithData<Json>(
        std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    // A top-level array passes here, but the first member call on it throws, so it still ends as
    // an unreadable answer.
    if (!root || (!root->is_object() && !root->is_array())) return std::nullopt;
    return root;
}

// A member by name. Reading from an absent value gives an absent member; only objects have members.
const Json* member(const Json* value, const char* name) {
    // Letting null through allows chained reads: without "msg", each member of it is simply
    // absent, whereas "msg": 5 throws. An explicit JSON null counts as present, so reading it as
    // text or as an object throws too.
    if (value == nullptr) return nullptr;
    if (!value->is_object()) throw UnreadableAnswer();
    auto found = value->find(name);
    return found == value->end() ? nullptr : &*found;
}

// A present value as text; records hold only texts, so any other kind makes the answer unreadable.
std::optional<std::string> text(const Json* value) {
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) throw UnreadableAnswer();
    return value->get<std::string>();
}

// Takes a reference, so the caller has to rule out an absent value first.
bool textEquals(const Json& value, std::string_view expected) {
    if (!value.is_string()) throw UnreadableAnswer();
    return value.get_ref<const std::string&>() == expected;
}

// (2100, 1, 9005)
std::shared_ptr<QUARNError> serviceListUnreadable() {
    return tableError(StageEntry::OpeningPayment, ActionEntry::One, ErrorEntry::AnswerUnreadable);
}
// (2500, 2, 9005)
std::shared_ptr<QUARNError> qrDataUnreadable() {
    return tableError(StageEntry::QrWallet, ActionEntry::Two, ErrorEntry::AnswerUnreadable);
}
// (2300, 2, 9005)
std::shared_ptr<QUARNError> cardAnswerUnreadable() {
    return tableError(StageEntry::CardPayment, ActionEntry::Two, ErrorEntry::AnswerUnreadable);
}

// Each walk of a service list makes the scheme of one item, or nothing for a service not offered.
std::shared_ptr<PaymentScheme> schemeOfItem(const Json& item) {
    if (!item.is_object()) throw UnreadableAnswer();
    // Only looked up here and read as text after the filter: a malformed "quarnMid" in a service
    // that is not offered does no harm, while a "paymtSvcId" that is not text spoils the whole
    // list.
    const Json* quarnMid = member(&item, "quarnMid");
    auto paymtSvcId = text(member(&item, "paymtSvcId"));
    auto type = std::make_shared<ServiceType>(paymtSvcId);
    std::string name = MessageHandler::filterServiceType(type);
    if (name.empty()) return nullptr;
    return std::make_shared<PaymentScheme>(std::move(name), text(quarnMid), std::move(paymtSvcId), std::move(type));
}

}  // namespace

void MessageHandler::parseApiServiceResponse(const std::optional<Bytes>& body, const ServiceCallback& callback) {
    std::shared_ptr<QUARNError> error;
    std::shared_ptr<ServiceResponse> response;
    try {
        if (auto root = readBody(body)) {
            const Json* msg = member(&*root, "msg");
            auto txnRand = text(member(msg, "txnRand"));
            auto quarnTxnRef = text(member(msg, "quarnTxnRef"));
            auto rsaModulus = text(member(msg, "rsaModulus"));
            auto rsaExponent = text(member(msg, "rsaExponent"));
            // All four texts are required. If one is missing, the list is not even read and the
            // answer is reported as unreadable.
            if (txnRand && quarnTxnRef && rsaModulus && rsaExponent) {
                response = std::make_shared<ServiceResponse>(std::move(quarnTxnRef), std::move(txnRand),
                                                             std::move(rsaModulus), std::move(rsaExponent));
                // An absent list is accepted and gives a response without payments; a list of
                // another kind is not.
                if (const Json* list = member(msg, "paymtSvcInfoList")) {
                    if (!list->is_array()) throw UnreadableAnswer();
                    std::set<std::string> seenNames;
                    for (const Json& item : *list) {
                        auto scheme = schemeOfItem(item);
                        if (!scheme) continue;
                        Logger::printLog(LogLevel::General, "[apiHandler] Scheme Name : " + *scheme->name());
                        // The first item with a given display name wins.
                        if (seenNames.insert(*scheme->name()).second) response->appendPayments(std::move(scheme));
                    }
                }
            }
        }
    } catch (const std::exception&) {
        // Drops a half-filled response when a later item throws, so the callback gets the full
        // list or none.
        response.reset();
    }
    // The one place that sets the error: an unreadable body, a missing text and a caught exception
    // all arrive here without a response.
    if (!response) error = serviceListUnreadable();
    if (callback) callback(std::move(error), std::move(response));
}

// Also decides which services are offered: schemeOfItem drops an item when this gives an empty
// string, so a new service has to be mapped here to reach a response. Types mapped to one display
// name would count as duplicates in parseApiServiceResponse.
std::string MessageHandler::filterServiceType(const std::shared_ptr<ServiceType>& type) {
    if (!type) return "";
    const std::string& name = type->name();
    if (name == entryOf(ServiceTypeEntry::Card)) return "Credit Card";
    if (name == entryOf(ServiceTypeEntry::CardAmex)) return "Amex";
    if (name == entryOf(ServiceTypeEntry::DirectDebit)) return "Direct Debit";
    if (name == entryOf(ServiceTypeEntry::QuarnPay)) return "QuarnPay";
    return "";
}

void MessageHandler::parseApiQRDataResponse(const std::optional<Bytes>& body, const QRDataCallback& callback) {
    std::shared_ptr<QUARNError> error;
    std::optional<std::string> qrData;
    try {
        if (auto root = readBody(body)) {
            // A missing "msg" and a missing "qrData" both come out as absent text, which has its
            // own error, apart from the one for an unreadable answer.
            qrData = text(member(member(&*root, "msg"), "qrData"));
            // (2500, 1, 9061)
            if (!qrData) error = tableError(StageEntry::QrWallet, ActionEntry::One, ErrorEntry::NoQrData);
        } else {
            error = qrDataUnreadable();
        }
    } catch (const std::exception&) {
        qrData.reset();
        error = qrDataUnreadable();
    }
    if (callback) callback(std::move(error), std::move(qrData));
}

// A top-level "acsUrl" picks the branch: with it the answer asks for a 3-D Secure step, without it
// "quarnTxnStatus" under "msg" is examined.
void MessageHandler::parse3DSResponse(const std::optional<Bytes>& body, const Payment3DCallback& callback) {
    std::shared_ptr<QUARNError> error;
    std::shared_ptr<Payment3DResponse> response;
    try {
        auto root = readBody(body);
        if (!root) {
            error = cardAnswerUnreadable();
        } else if (const Json* acsUrl = member(&*root, "acsUrl")) {
            const Json* pareq = member(&*root, "pareq");
            const Json* termUrl = member(&*root, "termUrl");
            const Json* md = member(&*root, "md");
            // Tests presence only; text then checks the kind. A missing "md" thus gives 9042,
            // while "md": 5 throws and gives 9005.
            if (pareq && termUrl && md) {
                auto acs = std::make_shared<ACSData>(text(acsUrl), text(pareq), text(termUrl), text(md));
                response = std::make_shared<Payment3DResponse>(true, std::move(acs), std::nullopt, std::nullopt);
            } else {
                // (2300, 2, 9042)
                error = tableError(StageEntry::CardPayment, ActionEntry::Two, ErrorEntry::Incomplete3DSecure);
            }
        } else {
            const Json* msg = member(&*root, "msg");
            const Json* status = member(msg, "quarnTxnStatus");
            // The null test has to stand first, as it guards the dereference. The comparison is
            // with text: a numeric 0 is not "0" but throws, ending in (2300, 2, 9005).
            if (status == nullptr || textEquals(*status, "0")) {
                // The raw bytes are passed on, not the parsed tree; body holds a value here
                // because readBody gave a root.
                response = std::make_shared<Payment3DResponse>(false, *body, std::nullopt, std::nullopt);
            } else {
                auto stageRespCode = text(member(msg, "stageRespCode"));
                auto gatewayActionCode = text(member(msg, "actionCode"));
                if (stageRespCode && gatewayActionCode) {
                    // The gateway's own codes go through as they came, without the "-6" joining
                    // used for table errors.
                    error = std::make_shared<QUARNError>(std::move(stageRespCode), std::move(gatewayActionCode));
                } else {
                    // (2400, 2, 9046)
                    error = tableError(StageEntry::FailedCardAnswer, ActionEntry::Two,
                                       ErrorEntry::FailedWithoutGatewayCodes);
                }
            }
        }
    } catch (const std::exception&) {
        response.reset();
        error = cardAnswerUnreadable();
    }
    if (callback) callback(std::move(error), std::move(response));
}

// Unlike the parsers, this may return without calling back: an absent code, or one found neither
// below nor in the table, such as "1009", is dropped silently.
void MessageHandler::handleQRCode(const std::optional<std::string>& code, const QRCodeCallback& callback) {
    if (!code) return;
    struct WalletFailure {
        std::string_view code;
        StageEntry stage;
        ActionEntry action;
        ErrorEntry error;
    };
    // (2500, 3, 9072), (2500, 1, 9073), ... (5100, 0, 9078).
    static constexpr std::array<WalletFailure, 7> failures = {{
        {"1001", StageEntry::QrWallet, ActionEntry::Three, ErrorEntry::WalletReturned1001},
        {"1002", StageEntry::QrWallet, ActionEntry::One, ErrorEntry::WalletReturned1002},
        {"1003", StageEntry::QrWallet, ActionEntry::Three, ErrorEntry::WalletReturned1003},
        {"1005", StageEntry::QrWallet, ActionEntry::Three, ErrorEntry::WalletReturned1005},
        {"1006", StageEntry::QrWallet, ActionEntry::Two, ErrorEntry::WalletReturned1006},
        {"1007", StageEntry::QrWallet, ActionEntry::Two, ErrorEntry::WalletReturned1007},
        {"1008", StageEntry::WalletHandOff, ActionEntry::Zero, ErrorEntry::WalletReturned1008},
    }};
    // The one code that yields a result, hence its gap in the table. This callback takes the
    // response first and the error second, the reverse of the parsers' callbacks.
    if (*code == "1004") {
        if (callback) callback(std::make_shared<NonDebitCreditResponse>("00000"), nullptr);
        return;
    }
    for (const auto& failure : failures) {
        if (*code == failure.code) {
            if (callback) callback(nullptr, tableError(failure.stage, failure.action, failure.error));
            return;
        }
    }
}

}  // namespace obrix
