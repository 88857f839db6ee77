#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include <obrix/Model/Error/QUARNError.h>

namespace obrix {

// Code tables, used by position throughout the framework and readable by the merchant app.
extern const std::array<std::string, 7> stageCode;
extern const std::array<std::string, 4> actionCode;
extern const std::array<std::string, 30> errorCode;

// Positions in the three tables, named by what each entry stands for. Each table has a type of its own,
// so a stage cannot be passed where an action or an error goes.

// Positions in stageCode, the stage of the flow in which a failure arose.
enum class StageEntry : std::size_t {
    RequestCheck = 0,       // "1000": the entry object's first check of a request
    OpeningPayment = 1,     // "2100": opening a payment, its service list and the chooser
    DirectDebit = 2,        // "2200": the direct debit's start and page; an unusable web page message
    CardPayment = 3,        // "2300": the card form, encryption, submission and the 3-D Secure page
    FailedCardAnswer = 4,   // "2400": a card answer reporting a failed transaction without the gateway's codes
    QrWallet = 5,           // "2500": the QR payload and the wallet's failure return codes
    WalletHandOff = 6,      // "5100": opening the wallet app, the merchant app's URL settings, return "1008"
};

// Positions in actionCode. An action code means nothing to the framework itself: each failure site picks
// one for the merchant app, so the entries are named by their texts.
enum class ActionEntry : std::size_t {
    Zero = 0,   // "0": only with the wallet hand-off's stage
    One = 1,    // "1"
    Two = 2,    // "2"
    Three = 3,  // "3": only with the wallet's return codes "1001", "1003" and "1005"
};

// Positions in errorCode, what went wrong. Entries the framework never raises keep their positions.
enum class ErrorEntry : std::size_t {
    MissingInput = 0,                   // "8001": a required input or object is missing
    NoConnection = 1,                   // "9001": the connectivity check answered no
    TimedOut = 2,                       // "9002": the gateway request timed out
    TransportFailed = 3,                // "9003": transport failure, or an HTTP status other than 200, 403, 500
    CannotMakeRequest = 4,              // "9004": a gateway request or the direct debit cannot be started
    AnswerUnreadable = 5,               // "9005": a gateway answer missing, not JSON, or lacking what it must hold
    PayerLeft = 6,                      // "9006": the payer closed the chooser or went back from a screen
    NoPaymentService = 7,               // "9021": no payment service the framework can show
    GatewayRefused = 8,                 // "9022": the gateway answered HTTP 403 or 500
    DebitPageFailed = 9,                // "9031": the direct-debit page failed to load or ended by its alert
    NotRaised9032 = 10,
    PageMessageUnusable = 11,           // "9033": a web page's message has neither a result nor the codes
    NotRaised9034 = 12,
    NotRaised9035 = 13,
    NotRaised9036 = 14,
    EncryptionFailed = 15,              // "9041": the card data encryption gave the empty text
    Incomplete3DSecure = 16,            // "9042": the card answer asks for 3-D Secure without all its data
    NotRaised9043 = 17,
    NotRaised9044 = 18,
    NotRaised9045 = 19,
    FailedWithoutGatewayCodes = 20,     // "9046": a failed transaction without the gateway's codes
    NoQrData = 21,                      // "9061": the QR answer holds no QR data
    WalletCannotOpen = 22,              // "9071": the wallet app cannot be opened
    WalletReturned1001 = 23,            // "9072"
    WalletReturned1002 = 24,            // "9073"
    WalletReturned1003 = 25,            // "9074"
    WalletReturned1005 = 26,            // "9075"
    WalletReturned1006 = 27,            // "9076"
    MerchantUrlSettings = 27,           // "9076" with the hand-off's stage: the app's URL settings are wrong
    WalletReturned1007 = 28,            // "9077"
    WalletReturned1008 = 29,            // "9078"
};

// The table entry at a named position.
inline const std::string& entryOf(StageEntry stage) { return stageCode[static_cast<std::size_t>(stage)]; }
inline const std::string& entryOf(ActionEntry action) { return actionCode[static_cast<std::size_t>(action)]; }
inline const std::string& entryOf(ErrorEntry error) { return errorCode[static_cast<std::size_t>(error)]; }

// The error (stage, action, error) from entries of the three tables.
std::shared_ptr<QUARNError> tableError(StageEntry stage, ActionEntry action, ErrorEntry error);
// The stage-less error (-, action, error), for the transport, which does not know its request's stage.
std::shared_ptr<QUARNError> tableError(ActionEntry action, ErrorEntry error);

}  // namespace obrix
